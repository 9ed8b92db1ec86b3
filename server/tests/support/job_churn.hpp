#pragma once

// Watching pawns take jobs they lose at once. A job taken in a tick's offer phase is planned in the
// next tick; when it starts a task the pawn ends that tick running one. A pawn that ends two ticks
// in a row holding a job of one kind and running no task took that job and lost it at its first
// planning (and took the same kind again). Called after every tick, the watch counts such runs;
// Wander jobs are left out.
//
//   JobChurn churn;
//   for (...) { s.run(); churn.watch(s.world(), pawns); }
//   EXPECT_LT(churn.longest_run(), 2u);

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "world/game_world.hpp"
#include "world/job_model.hpp"

namespace ormela::testing {

class JobChurn {
 public:
  void watch(const world::GameWorld& world, const std::vector<world::Entity>& pawns) {
    for (const world::Entity pawn : pawns) {
      const world::Job* job = world.ecs.get<world::Job>(pawn);
      std::optional<world::JobType> idle_kind;
      // A wanderer with nowhere to go has nothing else to do: Wander is offered to every pawn,
      // below all work, and loses nothing by being taken again.
      if (job != nullptr && job->kind != world::JobType::Wander && !world.ecs.has<world::ActiveTask>(pawn)) {
        idle_kind = job->kind;
      }
      State& state = states_[pawn];
      if (idle_kind && state.last == idle_kind) {
        ++state.run;
        longest_ = std::max(longest_, state.run);
      } else {
        state.run = 0;
      }
      state.last = idle_kind;
    }
  }
  // The most times in a row any pawn took and lost a job of one kind.
  std::size_t longest_run() const { return longest_; }

 private:
  struct State {
    std::optional<world::JobType> last;
    std::size_t run = 0;
  };
  std::map<world::Entity, State> states_;
  std::size_t longest_ = 0;
};

}  // namespace ormela::testing
