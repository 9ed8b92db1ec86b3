/*
 * Routes the start, ticks and completion of a task to the rules of whichever kind the variant
 * holds: std::visit picks the kind at run time, and templates bind its rules at build time.
 * Starting asks those rules first and then, for kinds worked from beside their target, checks
 * where the pawn stands. Ticking reads the task from the pawn's ActiveTask, while starting and
 * completing take it from the caller.
 */
#include "jobs/task_ops.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "jobs/tasks/build.hpp"
#include "jobs/tasks/chop.hpp"
#include "jobs/tasks/consume.hpp"
#include "jobs/tasks/craft_work.hpp"
#include "jobs/tasks/deliver.hpp"
#include "jobs/tasks/drop.hpp"
#include "jobs/tasks/harvest.hpp"
#include "jobs/tasks/melee.hpp"
#include "jobs/tasks/mine.hpp"
#include "jobs/tasks/move_to.hpp"
#include "jobs/tasks/move_toward.hpp"
#include "jobs/tasks/pick_up.hpp"
#include "jobs/tasks/plant.hpp"
#include "jobs/tasks/relax.hpp"
#include "jobs/tasks/sleep_at.hpp"
#include "jobs/tasks/task_rules.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs {
namespace {

// Visitors see a kind as a const reference, but TaskRules is specialised on the plain type, so the
// qualifiers are stripped here.
template <class T>
using RulesOf = tasks::TaskRules<std::remove_cvref_t<T>>;

// Every task kind has complete rules, its stance among them: a new kind that leaves one out does
// not build.
template <class... Kinds>
constexpr bool every_kind_has_rules(const std::variant<Kinds...>*) {
  return (tasks::RulesOfKind<tasks::TaskRules<Kinds>, Kinds> && ...);
}
// The null pointer only lets the compiler deduce the variant's kinds; it is never dereferenced.
static_assert(every_kind_has_rules(static_cast<const world::Task*>(nullptr)),
              "every task kind declares its rules and its stance in jobs/tasks/");

template <class T>
constexpr bool kBesideTarget = RulesOf<T>::kStance == tasks::Stance::beside_target;

}  // namespace

TaskStart start_task(world::GameWorld& world, Entity pawn, const world::Task& task) {
  return std::visit(
      [&](const auto& k) {
        using Kind = std::remove_cvref_t<decltype(k)>;
        // The kind's own rules come first, so a Build whose target is gone is refused rather than
        // reported as away from it.
        if (!RulesOf<Kind>::start(world, pawn, k)) return TaskStart::refused;
        // Must stay if constexpr: the branch names k.target, which only kinds with the
        // beside_target stance are required to have.
        if constexpr (kBesideTarget<Kind>) {
          // A pawn found elsewhere (cells away, or on the near side of a door or portal) plans again.
          if (!stands_beside(world, pawn, k.target)) return TaskStart::away_from_target;
        }
        return TaskStart::started;
      },
      task);
}

bool acts_from_beside(const world::Task& task) {
  return std::visit([](const auto& k) { return kBesideTarget<decltype(k)>; }, task);
}

bool stands_beside(const world::GameWorld& world, Entity pawn, Entity target) {
  return world::is_melee_adjacent(world, pawn, target);
}

tasks::TaskTick tick_task(world::GameWorld& world, Entity pawn) {
  const world::ActiveTask* active = world.ecs.get<world::ActiveTask>(pawn);
  if (active == nullptr) return tasks::TaskTick::running;
  const std::uint32_t elapsed = active->elapsed;
  // A kind's tick reads its task before it raises any event: handlers may change the pawn.
  return std::visit(
      [&](const auto& k) -> tasks::TaskTick {
        const auto ticked = RulesOf<decltype(k)>::tick(world, pawn, k, elapsed);
        // ticked is declared const, so the comparison is with const bool; plain bool would never
        // match. Kinds such as Build answer a bool, which task_tick converts, and others return a
        // TaskTick directly.
        if constexpr (std::is_same_v<decltype(ticked), const bool>) {
          return tasks::task_tick(ticked);
        } else {
          return ticked;
        }
      },
      active->task);
}

void complete_task(world::GameWorld& world, Entity pawn, const world::Task& task) {
  std::visit([&](const auto& k) { RulesOf<decltype(k)>::complete(world, pawn, k); }, task);
}

bool is_move(const world::Task& task) {
  return std::holds_alternative<world::task::MoveTo>(task) || std::holds_alternative<world::task::MoveToward>(task);
}

}  // namespace ormela::jobs
