#include "jobs/planner.hpp"

#include <array>
#include <cstddef>

#include "jobs/attack.hpp"
#include "jobs/chop.hpp"
#include "jobs/construct.hpp"
#include "jobs/craft.hpp"
#include "jobs/eat.hpp"
#include "jobs/flee.hpp"
#include "jobs/harvest.hpp"
#include "jobs/haul.hpp"
#include "jobs/leisure.hpp"
#include "jobs/mine.hpp"
#include "jobs/move_cmd.hpp"
#include "jobs/plant.hpp"
#include "jobs/sleep.hpp"
#include "jobs/wander.hpp"

namespace ormela::jobs {
namespace {

// In `JobType` order.
constexpr std::array<StepMachine, kJobTypeCount> kStepMachines = {
    wander::fsm, move_cmd::fsm, eat::fsm,       sleep::fsm,     leisure::fsm, harvest::fsm, chop::fsm,
    mine::fsm,   haul::fsm,     construct::fsm, plant::fsm,     craft::fsm,   attack::fsm,  flee::fsm,
};

}  // namespace

std::optional<JobAction> on_start_failed(world::GameWorld& world, Entity pawn, Job& job, const Task& task) {
  switch (job.kind) {
    case JobType::Haul:
      return haul::on_start_failed(world, pawn, job, task);
    case JobType::Construct:
      return construct::on_start_failed(world, pawn, job, task);
    case JobType::Plant:
      return plant::on_start_failed(world, pawn, job, task);
    case JobType::Craft:
      return craft::on_start_failed(world, pawn, job, task);
    default:
      return std::nullopt;
  }
}

JobAction get_next_action(world::GameWorld& world, Entity pawn, Job& job) {
  const auto kind = static_cast<std::size_t>(job.kind);
  if (kind >= kStepMachines.size()) return job_action::Finished{};
  return kStepMachines[kind](world, pawn, job);
}

}  // namespace ormela::jobs
