/*
 * Plans a pawn's meal as a walk, a pick-up and a Consume, one task for each call of `fsm`. The
 * job's state names the step to plan next, and its data hands the chosen food on to the later
 * steps, which end the job if they find other data there. `on_abandoned` reads the same state to
 * tell a meal from an attempt that fell short, and `tick_need_cooldowns` counts down the cooldown
 * it sets.
 */
#include "jobs/eat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::eat {
namespace {

constexpr std::uint32_t kFindFood = 0;
constexpr std::uint32_t kPickUp = 1;
constexpr std::uint32_t kEat = 2;
static_assert(kEatingState == kEat + 1, "the eating step is the one after the Consume is planned");

// Units taken off the ground per Eat job: one, eaten from the hands.
constexpr std::uint32_t kUnitsPickedUp = 1;

// What the pawn eats: the item it carries last when that is food, else the food the job found.
Entity meal_of(const world::GameWorld& world, Entity pawn, Entity found) {
  if (const std::optional<Entity> carried = items::pawn_carried_item_entity(world, pawn);
      carried && world.ecs.has<Edible>(*carried)) {
    return *carried;
  }
  return found;
}

}  // namespace

// The tests are written as `!(x > 0.0)` so that a NaN also ends in 1 unit. Hunger 80 with
// nutrition 12 leaves an excess of 30 over the threshold of 50; 30 / 12 is 2.5, so 3 units.
std::uint32_t eat_units_to_non_urgent(double hunger, double nutrition) {
  if (!(nutrition > 0.0)) return 1;
  const double excess = std::max(hunger - kHungerThreshold, 0.0);
  if (!(excess > 0.0)) return 1;
  const double units = std::ceil(excess / nutrition);
  constexpr double kMostUnits = std::numeric_limits<std::uint32_t>::max();
  // Must come before the cast: converting a double beyond the range of u32 is undefined behaviour.
  if (units >= kMostUnits) return std::numeric_limits<std::uint32_t>::max();
  return std::max(static_cast<std::uint32_t>(units), 1u);
}

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kFindFood: {
      const std::optional<world::NearestTarget> food = find_nearest_edible(world, pawn, job.exclude);
      if (!food) {
        utils::log_line("[jobs] Eat: no food found");
        return world::job_action::Finished{};
      }
      job.data = world::job_data::TargetEntity{food->entity};
      job.state = kPickUp;
      utils::log_line("[jobs] Eat: found food at (" + std::to_string(food->x) + "," + std::to_string(food->y) + ")");
      return world::job_action::Start{world::task::MoveTo{food->x, food->y, food->area}};
    }
    case kPickUp: {
      const auto* food = std::get_if<world::job_data::TargetEntity>(&job.data);
      if (food == nullptr) return world::job_action::Finished{};
      job.state = kEat;
      return world::job_action::Start{world::task::PickUp{food->entity, 0, kUnitsPickedUp}};
    }
    case kEat: {
      const auto* found = std::get_if<world::job_data::TargetEntity>(&job.data);
      if (found == nullptr) return world::job_action::Finished{};
      const Entity meal = meal_of(world, pawn, found->entity);
      job.data = world::job_data::TargetEntity{meal};
      const Edible* edible = world.ecs.get<Edible>(meal);
      const double nutrition = edible != nullptr ? edible->nutrition : 0.0;
      const std::uint32_t count = items::read_item_stack(world, meal).count;
      std::uint32_t units = count;
      if (const Hunger* hunger = world.ecs.get<Hunger>(pawn)) {
        // The stack caps the meal, so a single unit is all that is eaten even where three would be
        // needed. A pawn without Hunger is given the whole stack.
        units = std::min(count, eat_units_to_non_urgent(hunger->current, nutrition));
      }
      job.state = kEatingState;
      return world::job_action::Start{world::task::Consume{meal, std::max(units, 1u)}};
    }
    default:
      return world::job_action::Finished{};
  }
}

void on_abandoned(world::GameWorld& world, Entity pawn, const world::Job& job) {
  // The state becomes kEatingState only as the Consume is planned, so a job that found no food
  // still stands at kFindFood and leaves the cooldown.
  if (job.kind != world::JobType::Eat || job.state == kEatingState) return;
  world.ecs.insert(pawn, world::EatNeedCooldown{kNeedCooldownTicks});
}

void tick_need_cooldowns(world::GameWorld& world) {
  const world::Ecs::LentHandles cooling = world.ecs.gather<world::EatNeedCooldown>();
  for (const Entity pawn : cooling) {
    world::EatNeedCooldown* cooldown = world.ecs.get<world::EatNeedCooldown>(pawn);
    if (cooldown == nullptr) continue;
    // Testing before subtracting keeps the count from dropping below 1; a fresh cooldown of 500 is
    // removed on the 500th call.
    if (cooldown->ticks_left <= 1) {
      world.ecs.remove<world::EatNeedCooldown>(pawn);
    } else {
      --cooldown->ticks_left;
    }
  }
}

}  // namespace ormela::jobs::eat
