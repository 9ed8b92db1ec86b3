/*
 * Steps a job through three states held in job.state: the first call starts the walk, the next the
 * pause, and a later one finishes. The state is advanced before each task is returned, so the next
 * call goes on instead of repeating the step. A pawn with no position or no cell to go to finishes
 * at once.
 */
#include "jobs/wander.hpp"

#include <optional>
#include <string>

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::jobs::wander {
namespace {

constexpr std::uint32_t kPickCell = 0;
constexpr std::uint32_t kPause = 1;
constexpr std::uint32_t kDone = 2;

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kPickCell: {
      const Position* pos = world.ecs.get<Position>(pawn);
      if (pos == nullptr) return world::job_action::Finished{};
      std::string area = pos->area;
      const std::optional<I32Pair> cell = world::pick_random_walkable(world, pawn);
      if (!cell) return world::job_action::Finished{};
      job.state = kPause;
      return world::job_action::Start{world::task::MoveTo{cell->first, cell->second, std::move(area)}};
    }
    case kPause: {
      job.state = kDone;
      // A draw of 0 to 39 gives a pause of 20 to 59 ticks.
      const std::uint32_t spread = world.rng_mut()->uniform_int<std::uint32_t>(0, kPauseSpreadTicks - 1);
      return world::job_action::Start{world::task::Wait{kPauseMinTicks + spread}};
    }
    default:
      return world::job_action::Finished{};
  }
}

}  // namespace ormela::jobs::wander
