/*
 * Issues one walk and then ends the job, with job.state telling the two planning steps apart.
 */
#include "jobs/move_cmd.hpp"

namespace ormela::jobs::move_cmd {
namespace {

constexpr std::uint32_t kWalk = 0;
constexpr std::uint32_t kDone = 1;

}  // namespace

world::JobAction fsm(world::GameWorld&, Entity, world::Job& job) {
  const auto* order = std::get_if<world::job_data::MoveCommand>(&job.data);
  if (job.state != kWalk || order == nullptr) return world::job_action::Finished{};
  // Written before the walk is returned, so the next planning step finishes instead of walking
  // again.
  job.state = kDone;
  return world::job_action::Start{world::task::MoveTo{order->x, order->y, order->area_id}};
}

}  // namespace ormela::jobs::move_cmd
