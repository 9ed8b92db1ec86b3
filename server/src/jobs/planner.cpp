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
#include "jobs/walk_aim.hpp"
#include "jobs/wander.hpp"

namespace ormela::jobs {
namespace {

// What a job kind does: its step machine, what it does when the task its last step chose cannot
// start (none: the general rule of the job system), and what a walk of it cut short at a goal cell
// that came to block is aimed at again.
struct JobRules {
  world::JobType type;
  StepMachine plan;
  StartFailureRule on_start_failed = nullptr;
  CutWalkRule aim_cut_walk = walk_beside_job_target;
};

// One row per job kind, in `JobType` order; only the kinds that carry materials or items have a
// say when a start fails, and aim their cut walks by their own rule; a flight heads for no target.
constexpr std::array kJobRules{
    JobRules{world::JobType::Wander, wander::fsm},
    JobRules{world::JobType::MoveCommand, move_cmd::fsm},
    JobRules{world::JobType::Eat, eat::fsm},
    JobRules{world::JobType::Sleep, sleep::fsm},
    JobRules{world::JobType::Leisure, leisure::fsm},
    JobRules{world::JobType::Harvest, harvest::fsm},
    JobRules{world::JobType::Chop, chop::fsm},
    JobRules{world::JobType::Mine, mine::fsm},
    JobRules{world::JobType::Haul, haul::fsm, haul::on_start_failed, haul::aim_cut_walk},
    JobRules{world::JobType::Construct, construct::fsm, construct::on_start_failed, construct::aim_cut_walk},
    JobRules{world::JobType::Plant, plant::fsm, plant::on_start_failed, plant::aim_cut_walk},
    JobRules{world::JobType::Craft, craft::fsm, craft::on_start_failed, craft::aim_cut_walk},
    JobRules{world::JobType::Attack, attack::fsm},
    JobRules{world::JobType::Flee, flee::fsm, nullptr, lay_cut_walk_again},
};

constexpr bool rules_in_kind_order() {
  for (std::size_t i = 0; i < kJobRules.size(); ++i) {
    if (kJobRules[i].type != world::kJobKinds[i].type) return false;
  }
  return true;
}
static_assert(kJobRules.size() == world::kJobTypeCount, "one row of rules per job kind");
static_assert(rules_in_kind_order(), "the rows follow the job kinds");

// The rules of a job's kind, or none for a kind outside the enumeration.
const JobRules* rules_of(world::JobType type) {
  const auto kind = static_cast<std::size_t>(type);
  return kind < kJobRules.size() ? &kJobRules[kind] : nullptr;
}

}  // namespace

std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task) {
  const JobRules* rules = rules_of(job.kind);
  if (rules == nullptr || rules->on_start_failed == nullptr) return std::nullopt;
  return rules->on_start_failed(world, pawn, job, task);
}

std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut) {
  const JobRules* rules = rules_of(job.kind);
  if (rules == nullptr) return std::nullopt;
  return rules->aim_cut_walk(world, pawn, job, cut);
}

world::JobAction get_next_action(world::GameWorld& world, Entity pawn, world::Job& job) {
  const JobRules* rules = rules_of(job.kind);
  if (rules == nullptr) return world::job_action::Finished{};
  return rules->plan(world, pawn, job);
}

}  // namespace ormela::jobs
