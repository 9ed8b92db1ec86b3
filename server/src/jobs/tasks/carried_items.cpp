/*
 * Decides which items still count as present, edits a pawn's inventory by item id, and disposes of
 * items that are used up. Inventory entries and item entities are separate records, so a caller
 * finishing off a carried item has to clear both, as eating does.
 */
#include "jobs/tasks/carried_items.hpp"

#include <algorithm>

#include "world/job_model.hpp"
#include "utils/ids.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
bool entity_is_live(const world::GameWorld& world, Entity entity) {
  return world.ecs.contains(entity) && !world.queued_for_destruction(entity);
}

std::optional<Entity> live_item_by_id(const world::GameWorld& world, std::string_view id) {
  const std::optional<Entity> item = world.entity_by_id(id);
  // An id can still resolve to an entity already queued for destruction, so finding it is not
  // enough.
  if (!item || !entity_is_live(world, *item)) return std::nullopt;
  return item;
}

bool remove_inventory_entries(world::GameWorld& world, Entity pawn, std::string_view id) {
  Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (inventory == nullptr) return false;
  // Closes the gaps in one pass: removing "a" from a, b, a leaves b and answers true.
  const auto gone = std::remove(inventory->items.begin(), inventory->items.end(), id);
  const bool found = gone != inventory->items.end();
  inventory->items.erase(gone, inventory->items.end());
  return found;
}

bool inventory_lists(const world::GameWorld& world, Entity pawn, std::string_view id) {
  const Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (inventory == nullptr) return false;
  return std::find(inventory->items.begin(), inventory->items.end(), id) != inventory->items.end();
}

// Having a Position is what marks an item as lying on the map. Inventories are not touched here.
void use_up_item(world::GameWorld& world, Entity item) {
  if (world.ecs.has<Position>(item)) {
    world.destroy_entity(item);
  } else {
    world.remove_entity_now(item);
  }
}

std::string log_id(std::string_view id) { return utils::log_safe(utils::logged_id_prefix(id)); }

}  // namespace ormela::jobs::tasks
