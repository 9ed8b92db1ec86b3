#include "jobs/tasks/drop.hpp"

#include <optional>
#include <string>

#include "jobs/tasks/carried_items.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::tasks::drop {

bool start(world::GameWorld&, Entity, const world::task::Drop&) { return true; }

bool tick(world::GameWorld&, Entity, const world::task::Drop& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// Puts the pawn's last carried item down around the pawn's cell: merged into stacks there, else on
// a free cell nearby that the pawn can walk to (the world's placement rule), and logs the cell the
// item went to. Nothing happens for a pawn without a position or with nothing carried; an inventory
// entry that names no live item is dropped from the inventory.
void complete(world::GameWorld& world, Entity pawn, const world::task::Drop&) {
  const Position* pos = world.ecs.get<Position>(pawn);
  const Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (pos == nullptr || inventory == nullptr || inventory->items.empty()) return;
  const Position at = *pos;
  const std::string id = inventory->items.back();

  const std::optional<Entity> item = live_item_by_id(world, id);
  remove_inventory_entries(world, pawn, id);
  if (!item) {
    world.mark_dirty(pawn);
    return;
  }
  const I32Pair went = items::resolve_hauled_item_placement(world, pawn, *item, at.area, at.x, at.y);
  world.mark_dirty(pawn);
  utils::log_line("[jobs] Drop: placed item at (" + std::to_string(went.first) + "," + std::to_string(went.second) +
                  ")");
}

}  // namespace ormela::jobs::tasks::drop
