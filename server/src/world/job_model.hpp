#pragma once

// The records of a pawn's work: the job it holds (what kind, how far its steps have got, what it
// works on, which targets it must not choose again), the task it runs, what one planning step
// answers, and the eating cooldown. They live in the entity store as components of the pawn; the
// world events carry copies of tasks and job data. Field order is part of the record: saved jobs
// and tasks keep the same fields in the same order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::jobs {

using world::Entity;

enum class JobType : std::uint8_t {
  Wander,
  MoveCommand,
  Eat,
  Sleep,
  Leisure,
  Harvest,
  Chop,
  Mine,
  Haul,
  Construct,
  Plant,
  Craft,
  Attack,
  Flee,
};
inline constexpr std::size_t kJobTypeCount = 14;

// The variant name, as log lines print a job kind.
std::string_view as_str(JobType type);

// What a job works on.
namespace job_data {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
struct MoveCommand {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area_id;
  friend bool operator==(const MoveCommand&, const MoveCommand&) = default;
};
struct TargetEntity {
  Entity entity;
  friend bool operator==(const TargetEntity&, const TargetEntity&) = default;
};
struct Construction {
  Entity entity;
  std::vector<MaterialCount> needs;
  friend bool operator==(const Construction&, const Construction&) = default;
};
struct Planting {
  Entity entity;
  std::vector<MaterialCount> needs;
  friend bool operator==(const Planting&, const Planting&) = default;
};
struct CraftJob {
  Entity workshop;
  std::string recipe_id;
  friend bool operator==(const CraftJob&, const CraftJob&) = default;
};
}  // namespace job_data

using JobData = std::variant<job_data::None, job_data::MoveCommand, job_data::TargetEntity,
                             job_data::Construction, job_data::Planting, job_data::CraftJob>;

// One step of a job, as started, run tick by tick and completed by the job system. `x`, `y` and
// `area` name a goal cell and its area (an empty MoveTo area means the pawn's own area); `target`
// is the entity worked on; `ticks` and `work_ticks` are how long the task lasts.
namespace task {
struct MoveTo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
// One step toward the goal cell, then the planner decides again.
struct MoveToward {
  std::int32_t goal_x = 0;
  std::int32_t goal_y = 0;
  std::string area;
  friend bool operator==(const MoveToward&, const MoveToward&) = default;
};
struct Wait {
  std::uint32_t ticks = 0;
  friend bool operator==(const Wait&, const Wait&) = default;
};
struct PickUp {
  Entity target;
  std::uint32_t work_ticks = 0;
  // The most units taken from the stack; none takes the whole stack.
  std::optional<std::uint32_t> max_take;
  friend bool operator==(const PickUp&, const PickUp&) = default;
};
struct Consume {
  Entity target;
  std::uint32_t units = 0;
  friend bool operator==(const Consume&, const Consume&) = default;
};
struct SleepAt {
  Entity target;  // a bed, or the pawn itself when it sleeps on the ground
  std::uint32_t ticks = 0;
  friend bool operator==(const SleepAt&, const SleepAt&) = default;
};
struct Relax {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Relax&, const Relax&) = default;
};
struct Harvest {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Harvest&, const Harvest&) = default;
};
struct Chop {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Chop&, const Chop&) = default;
};
struct Mine {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Mine&, const Mine&) = default;
};
struct Drop {
  std::uint32_t work_ticks = 0;
  friend bool operator==(const Drop&, const Drop&) = default;
};
struct Deliver {
  Entity target;
  std::uint32_t work_ticks = 0;
  friend bool operator==(const Deliver&, const Deliver&) = default;
};
struct Build {
  Entity target;  // the blueprint
  std::uint32_t ticks = 0;
  friend bool operator==(const Build&, const Build&) = default;
};
struct Plant {
  Entity target;  // the planting site
  std::uint32_t ticks = 0;
  friend bool operator==(const Plant&, const Plant&) = default;
};
struct CraftWork {
  Entity target;  // the workshop
  std::uint32_t ticks = 0;
  friend bool operator==(const CraftWork&, const CraftWork&) = default;
};
struct Melee {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Melee&, const Melee&) = default;
};
}  // namespace task

using Task = std::variant<task::MoveTo, task::MoveToward, task::Wait, task::PickUp, task::Consume, task::SleepAt,
                          task::Relax, task::Harvest, task::Chop, task::Mine, task::Drop, task::Deliver, task::Build,
                          task::Plant, task::CraftWork, task::Melee>;

// The job a pawn holds: its kind, the step of that kind's state machine (0 for a new job), what it
// works on, and the entities it must not choose as a target again.
struct Job {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  JobType kind = JobType::Wander;
  std::uint32_t state = 0;
  JobData data;
  std::unordered_set<Entity> exclude;
  friend bool operator==(const Job&, const Job&) = default;
};

// The task a pawn is running and the ticks it has run so far.
struct ActiveTask {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  Task task;
  std::uint32_t elapsed = 0;
  friend bool operator==(const ActiveTask&, const ActiveTask&) = default;
};

// A pawn's eating cooldown: while present the hunger offer is withheld. Counted down once per tick
// and removed when it runs out; eating removes it at once.
struct EatNeedCooldown {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  std::uint32_t ticks_left = 0;
  friend bool operator==(const EatNeedCooldown&, const EatNeedCooldown&) = default;
};

// What one planning step of a job answers: the task to start next, the end of the job, or the end
// of the job because something its target needs is missing (the target is then suspended).
namespace job_action {
struct Start {
  Task task;
  friend bool operator==(const Start&, const Start&) = default;
};
struct Finished {
  friend bool operator==(const Finished&, const Finished&) = default;
};
struct Blocked {
  std::string message;
  Entity target;
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
}  // namespace job_action

using JobAction = std::variant<job_action::Start, job_action::Finished, job_action::Blocked>;

// The best target of a search: the entity, its cell and area, and its score.
struct NearestTarget {
  Entity entity;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  std::int32_t score = 0;
  friend bool operator==(const NearestTarget&, const NearestTarget&) = default;
};

}  // namespace ormela::jobs
