#include "jobs/tasks/consume.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "float_text.hpp"
#include "jobs/tasks/carried_items.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::tasks::consume {
namespace {

// Whether the pawn may eat the food: it is live and either lies on the map or is carried by this
// pawn. Food in another pawn's hands is theirs.
bool within_reach(const world::GameWorld& world, Entity pawn, Entity food, const std::optional<std::string>& id) {
  if (!entity_is_live(world, food)) return false;
  if (world.ecs.has<Position>(food)) return true;
  return id && inventory_lists(world, pawn, *id);
}

// Eats up to `units` of the food (at least one): hunger falls by its nutrition per unit eaten, and
// the stack shrinks or, with its last unit, is used up and leaves the pawn's inventory.
void eat(world::GameWorld& world, Entity pawn, const world::task::Consume& task) {
  const Entity food = task.target;
  const std::optional<std::string> id = world.get_string_id(food);
  if (!within_reach(world, pawn, food, id)) return;

  const Edible* edible = world.ecs.get<Edible>(food);
  const double nutrition = edible != nullptr ? edible->nutrition : 0.0;
  const items::StackSize stack = items::read_item_stack(world, food);
  const std::uint32_t eaten = std::max(std::min(task.units, stack.count), 1u);

  if (Hunger* hunger = world.ecs.get<Hunger>(pawn); hunger != nullptr && nutrition > 0.0) {
    const double reduction = nutrition * eaten;
    hunger->current = std::max(hunger->current - reduction, 0.0);
    std::string line = "[jobs] Ate: hunger reduced by ";
    append_display_float(line, reduction);
    line += " (" + std::to_string(eaten) + "u)";
    utils::log_line(line);
  }

  if (stack.count > eaten) {
    world.ecs.insert(food, ItemStack{stack.count - eaten, stack.max});
    world.mark_dirty(food);
    return;
  }
  if (id) remove_inventory_entries(world, pawn, *id);
  use_up_item(world, food);
}

}  // namespace

bool start(world::GameWorld& world, Entity, const world::task::Consume& task) {
  return target_exists(world, task.target);
}

// Ends on its first tick.
bool tick(world::GameWorld&, Entity, const world::task::Consume&, std::uint32_t) { return true; }

// Eats, marks the pawn changed, and lifts the eating cooldown whatever was eaten.
void complete(world::GameWorld& world, Entity pawn, const world::task::Consume& task) {
  eat(world, pawn, task);
  world.mark_dirty(pawn);
  world.ecs.remove<world::EatNeedCooldown>(pawn);
}

}  // namespace ormela::jobs::tasks::consume
