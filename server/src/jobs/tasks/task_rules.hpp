#pragma once

// What a task kind does, as one type per kind: whether the task may start, one tick of it while it
// runs, and its effects once it has finished. Each kind's header in this folder specialises
// `TaskRules` for its task type, next to the functions that carry it out; the job system reaches
// every kind through it with one generic visit (jobs/task_ops).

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

// The tick of a task that only runs or finishes.
constexpr TaskTick task_tick(bool finished) { return finished ? TaskTick::finished : TaskTick::running; }

// For a task type T:
//   static bool start(world::GameWorld&, Entity pawn, const T&);   may it start (only the walks
//                                                                    change the world here)
//   static bool tick(world::GameWorld&, Entity pawn, const T&, std::uint32_t elapsed);
//                                                                    one tick, `elapsed` counting
//                                                                    it; has it finished (the walks
//                                                                    answer a TaskTick)
//   static void complete(world::GameWorld&, Entity pawn, const T&);  its effects
template <class T>
struct TaskRules;

// The rules of a kind whose three functions take the task as the rules do.
template <class T, auto Start, auto Tick, auto Complete>
struct TaskRulesOf {
  static bool start(world::GameWorld& world, Entity pawn, const T& task) { return Start(world, pawn, task); }
  static bool tick(world::GameWorld& world, Entity pawn, const T& task, std::uint32_t elapsed) {
    return Tick(world, pawn, task, elapsed);
  }
  static void complete(world::GameWorld& world, Entity pawn, const T& task) { Complete(world, pawn, task); }
};

// Waiting: starts at once, ends after its ticks, and leaves nothing behind.
template <>
struct TaskRules<world::task::Wait> {
  static bool start(world::GameWorld&, Entity, const world::task::Wait&) { return true; }
  static bool tick(world::GameWorld&, Entity, const world::task::Wait& task, std::uint32_t elapsed) {
    return ran_for(elapsed, task.ticks);
  }
  static void complete(world::GameWorld&, Entity, const world::task::Wait&) {}
};

}  // namespace ormela::jobs::tasks
