#pragma once

// What a task kind does, as one type per kind: where its pawn must stand to begin it, whether the
// task may start, one tick of it while it runs, and its effects once it has finished. Each kind's
// header in this folder specialises `TaskRules` for its task type, next to the functions that carry
// it out; the job system reaches every kind through it with one generic visit (jobs/task_ops), which
// refuses to build while a kind leaves any of them out.

#include <concepts>
#include <cstdint>

#include "jobs/tasks/task_common.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

using world::Entity;

// What one tick of a running task came to: it goes on, it has finished, or (walks only) it ended
// short of its goal because the next step of its path no longer leads on (a cell that came to
// block, a portal link that is gone); its job then plans the walk again.
enum class TaskTick : std::uint8_t { running, finished, cut_short };

// Where a pawn must stand to begin a task of a kind:
//   anywhere       the kind's own start decides (a walk, a wait, a put-down, eating from the hands);
//   beside_target  on the task's `target` or on a cell next to its footprint, in the target's own
//                  area: picking up, handing over and all work on a target. A pawn found elsewhere
//                  (across a door or portal, or cells away) does not begin it and its job plans again.
enum class Stance : std::uint8_t { anywhere, beside_target };

// The tick of a task that only runs or finishes.
constexpr TaskTick task_tick(bool finished) { return finished ? TaskTick::finished : TaskTick::running; }

// For a task type T:
//   static constexpr Stance kStance;                                where its pawn begins it
//   static bool start(world::GameWorld&, Entity pawn, const T&);   may it start (only the walks
//                                                                    change the world here)
//   static bool tick(world::GameWorld&, Entity pawn, const T&, std::uint32_t elapsed);
//                                                                    one tick, `elapsed` counting
//                                                                    it; has it finished (the walks
//                                                                    answer a TaskTick)
//   static void complete(world::GameWorld&, Entity pawn, const T&);  its effects
template <class T>
struct TaskRules;

// Whether R is a complete rules type of the task type T: a kind cannot leave its stance out. A kind
// done from beside its target names that target in its task's `target`.
template <class R, class T>
concept RulesOfKind = requires(world::GameWorld& world, Entity pawn, const T& task, std::uint32_t elapsed) {
  { R::kStance } -> std::convertible_to<Stance>;
  { R::start(world, pawn, task) } -> std::same_as<bool>;
  R::tick(world, pawn, task, elapsed);
  R::complete(world, pawn, task);
} && (R::kStance != Stance::beside_target || requires(const T& task) {
  { task.target } -> std::convertible_to<Entity>;
});

// The rules of a kind whose three functions take the task as the rules do, begun from `Where`.
template <class T, Stance Where, auto Start, auto Tick, auto Complete>
struct TaskRulesOf {
  static constexpr Stance kStance = Where;
  static bool start(world::GameWorld& world, Entity pawn, const T& task) { return Start(world, pawn, task); }
  static bool tick(world::GameWorld& world, Entity pawn, const T& task, std::uint32_t elapsed) {
    return Tick(world, pawn, task, elapsed);
  }
  static void complete(world::GameWorld& world, Entity pawn, const T& task) { Complete(world, pawn, task); }
};

// Waiting: starts at once, ends after its ticks, and leaves nothing behind.
template <>
struct TaskRules<world::task::Wait> {
  static constexpr Stance kStance = Stance::anywhere;
  static bool start(world::GameWorld&, Entity, const world::task::Wait&) { return true; }
  static bool tick(world::GameWorld&, Entity, const world::task::Wait& task, std::uint32_t elapsed) {
    return ran_for(elapsed, task.ticks);
  }
  static void complete(world::GameWorld&, Entity, const world::task::Wait&) {}
};

}  // namespace ormela::jobs::tasks
