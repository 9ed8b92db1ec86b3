#include "jobs/tasks/pick_up.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "jobs/tasks/carried_items.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::tasks::pick_up {

bool start(world::GameWorld& world, Entity, const world::task::PickUp& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::PickUp& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// Takes `max_take` units (the whole stack without a limit) of the item into the pawn's inventory:
// a part split off into a new item, or the item itself taken off the ground. Nothing happens when
// the item no longer lies on the map (gone, on its way out, or already carried by someone), when it
// cannot be named in an inventory, when the pawn has no inventory, when nothing is to be taken, or
// when the part cannot be split off.
void complete(world::GameWorld& world, Entity pawn, const world::task::PickUp& task) {
  const Entity item = task.target;
  if (!entity_is_live(world, item) || !world.ecs.has<Position>(item)) return;
  if (!world.ecs.has<Inventory>(pawn)) return;
  const std::optional<std::string> item_id = world.get_string_id(item);
  if (!item_id) return;

  const std::uint32_t available = items::read_item_stack(world, item).count;
  const std::uint32_t take = task.max_take ? std::min(*task.max_take, available) : available;
  if (take == 0) return;

  if (take < available) {
    std::optional<std::string> part = items::split_carried_stack_from_ground(world, item, take);
    if (!part) return;
    world.ecs.get<Inventory>(pawn)->items.push_back(std::move(*part));
    world.mark_dirty(pawn);
    utils::log_line("[jobs] PickUp partial: " + std::to_string(take) + " from stack on ground");
    return;
  }

  items::lift_item_from_ground(world, item);
  world.ecs.get<Inventory>(pawn)->items.push_back(*item_id);
  world.mark_dirty(pawn);
  utils::log_line("[jobs] PickUp: " + log_id(*item_id));
}

}  // namespace ormela::jobs::tasks::pick_up
