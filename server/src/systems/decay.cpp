#include "systems/decay.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "world/game_world.hpp"
#include "world/work_completion.hpp"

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
  for (const world::DestroyEntry& entry : world.destroy_list) leaving.insert(entry.entity);
  for (const world::Entity item : spoiled) {
    if (leaving.contains(item)) continue;
    if (const std::optional<std::string> id = world.get_string_id(item)) {
      world::strip_item_from_all_inventories(world, *id);
    }
    world.destroy_entity(item);
  }
}

}  // namespace ormela::systems
