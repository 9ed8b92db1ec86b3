#include "systems/decay.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "world/game_world.hpp"
#include "items/work_completion.hpp"

namespace ormela::systems {

void perishable_decay_system(world::GameWorld& world, std::uint64_t tick) {
  if (tick % kDecayPeriod != 0) return;
  std::vector<world::Entity> spoiled;
  world.ecs.each<Perishable>([&](world::Entity e, const Perishable& perishable) {
    if (perishable.expires_at_tick <= tick) spoiled.push_back(e);
  });
  if (spoiled.empty()) return;

  // Destroying an item a second time would announce its removal twice.
  std::unordered_set<world::Entity> leaving;
  for (const world::DestroyEntry& entry : world.destroy_list()) leaving.insert(entry.entity);
  std::erase_if(spoiled, [&](world::Entity item) { return leaving.contains(item); });

  // Every spoiled item leaves the inventories in one pass (nothing an item's destruction sets off
  // reads inventories), then each is destroyed in store order.
  std::vector<std::string> ids;
  ids.reserve(spoiled.size());
  for (const world::Entity item : spoiled) {
    if (std::optional<std::string> id = world.get_string_id(item)) ids.push_back(std::move(*id));
  }
  items::strip_items_from_all_inventories(world, std::unordered_set<std::string_view>(ids.begin(), ids.end()));
  for (const world::Entity item : spoiled) world.destroy_entity(item);
}

}  // namespace ormela::systems
