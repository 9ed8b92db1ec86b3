#pragma once

// The job slot of the tick: every pawn's work moves on in three phases, always in this order:
//   1. tasks: every running task advances one tick; the finished ones are completed, their job's
//      claim released (but for a walk cut short, whose job keeps its claim while the walk is laid
//      again) and their end announced;
//   2. planning: every pawn holding a job but running no task plans its next step and starts the
//      task, or its job ends;
//   3. offers: every pawn without a job asks for job offers and takes the best one.
// Each phase lists its entities (in store order) when it begins, so a pawn can finish a task, start
// the next one, or lose its job and take a new one in the same tick; a job taken in the offer phase
// is first planned in the next tick. Pawns queued for destruction take no part in any phase.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/job_events.hpp"
#include "world/job_model.hpp"
#include "jobs/planner.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// A walk that cannot start (and work that its pawn would begin away from its target, see
// TaskStart) is planned again from the beginning, without its target, while the job's exclude set
// holds fewer targets than this; the failure that brings it to this size ends the job.
inline constexpr std::size_t kExcludeLimit = 8;
// At most this many planning steps for one pawn in one tick. A walk that keeps failing without
// adding a target to the exclude set (a walled-in wanderer) would otherwise be planned again
// without end; reaching the bound ends the job as if it had finished (a site job whose walks to
// material items kept failing as Blocked, "Materials unreachable", on its site). It leaves room
// for the kExcludeLimit failures that end a job by its exclude set.
inline constexpr std::uint32_t kMaxPlansPerTick = kExcludeLimit + 1;

// A task that ended in this tick's task phase, as it stood when it ended: it is completed after
// every running task has been ticked. `cut_short`: a walk that ended before its goal because its
// next step no longer led on.
struct FinishedTask {
  Entity pawn;
  world::Task task;
  bool cut_short = false;
};

// Room the job slot keeps from one tick to the next, so that a tick's lists reuse the memory of the
// last one instead of growing anew every tick. Holds nothing between ticks.
class JobScratch {
 public:
  // The finished-task list, empty, with the room of earlier ticks.
  std::vector<FinishedTask>& finished() {
    finished_.clear();
    return finished_;
  }
  // Notes a walk cut short in this tick's task phase, for the planning phase that follows: the
  // pawn's job plans that walk again from where the pawn stands.
  void cut_short(Entity pawn, world::Task walk) { cut_walks_.push_back(FinishedTask{pawn, std::move(walk), true}); }
  // Readies the walks noted for lookups by pawn.
  void sort_cut_walks();
  // The pawn's walk noted in this tick; none when it has none. Costs nothing while none was cut.
  std::optional<world::Task> cut_walk_of(Entity pawn) const;
  // Forgets the walks noted in this tick.
  void forget_cut_walks() { cut_walks_.clear(); }

 private:
  std::vector<FinishedTask> finished_;
  std::vector<FinishedTask> cut_walks_;  // by pawn once sorted
};

// The job slot, with the planner of every job kind, or with another planner and answer to failed
// starts (tests drive the phases with their own).
void job_system(world::GameWorld& world, StepMachine plan = get_next_action, StartFailureRule on_failed = on_start_failed);
// The same with lists kept in `scratch` between ticks.
void job_system(world::GameWorld& world, JobScratch& scratch, StepMachine plan = get_next_action,
                StartFailureRule on_failed = on_start_failed);

// The score of an offer for a pawn with these work preferences (null: the pawn has none), or none
// when the offer is dropped: an offer without work category scores its priority; with a category,
// three times its priority for a pawn without preferences, else the category's weight times its
// priority, and a missing category or a weight of 0 drops it. Products wrap as 32-bit unsigned.
std::optional<std::uint32_t> effective_offer_score(const world::IdleOffer& offer, const WorkPreferences* preferences);

// The index of the best-scored offer; among equal scores the last one wins. None when every offer
// was dropped or there is none.
std::optional<std::size_t> pick_best_offer(const std::vector<world::IdleOffer>& offers,
                                           const WorkPreferences* preferences);

// The new job an offer becomes: its kind and data, at state 0, with nothing excluded.
world::Job convert_offer_to_job(world::IdleOffer offer);

}  // namespace ormela::jobs
