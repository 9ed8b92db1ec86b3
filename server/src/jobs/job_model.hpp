#pragma once

// The records of a pawn's work that travel inside world events: what kind of job, what it works on,
// the task being run, and the result of a nearest-target search.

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

// One step of a job, as started, run tick by tick and completed by the job system.
namespace task {
struct MoveTo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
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
  std::optional<std::uint32_t> max_take;
  friend bool operator==(const PickUp&, const PickUp&) = default;
};
struct Consume {
  Entity target;
  std::uint32_t units = 0;
  friend bool operator==(const Consume&, const Consume&) = default;
};
// Tasks that work on a target for a number of ticks.
template <int Kind>
struct Timed {
  Entity target;
  std::uint32_t ticks = 0;
  friend bool operator==(const Timed&, const Timed&) = default;
};
using SleepAt = Timed<5>;
using Relax = Timed<6>;
using Harvest = Timed<7>;
using Chop = Timed<8>;
using Mine = Timed<9>;
struct Drop {
  std::uint32_t work_ticks = 0;
  friend bool operator==(const Drop&, const Drop&) = default;
};
struct Deliver {
  Entity target;
  std::uint32_t work_ticks = 0;
  friend bool operator==(const Deliver&, const Deliver&) = default;
};
using Build = Timed<12>;
using Plant = Timed<13>;
using CraftWork = Timed<14>;
using Melee = Timed<15>;
}  // namespace task

using Task = std::variant<task::MoveTo, task::MoveToward, task::Wait, task::PickUp, task::Consume, task::SleepAt,
                          task::Relax, task::Harvest, task::Chop, task::Mine, task::Drop, task::Deliver, task::Build,
                          task::Plant, task::CraftWork, task::Melee>;

// The job a pawn holds: its kind, the step of that kind's state machine (0 for a new job), what it
// works on, and the entities it must not choose as a target again.
struct Job {
  JobType kind = JobType::Wander;
  std::uint32_t state = 0;
  JobData data;
  std::unordered_set<Entity> exclude;
  friend bool operator==(const Job&, const Job&) = default;
};

// The task a pawn is running and the ticks it has run so far.
struct ActiveTask {
  Task task;
  std::uint32_t elapsed = 0;
  friend bool operator==(const ActiveTask&, const ActiveTask&) = default;
};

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
