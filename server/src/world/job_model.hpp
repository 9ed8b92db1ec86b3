#pragma once

// The records of a pawn's work: the job it holds (what kind, how far its steps have got, what it
// works on, which targets it must not choose again), the task it runs, what one planning step
// answers, and the eating cooldown. They live in the entity store as components of the pawn; the
// world events carry copies of tasks and job data. Field order is part of the record: the saved
// jobs and tasks are made from the same field lists, in the same order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"
#include "world/record_fields.hpp"

namespace ormela::world {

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

// One job kind: its variant name (as log lines print it and saves write it) and the activity label
// clients show for a pawn holding it. What the kind does lives with its step machine (jobs/planner).
struct JobKind {
  JobType type;
  std::string_view name;
  std::string_view label;
};

// One row per job kind, in `JobType` order (job_model.cpp checks both against the enumeration).
inline constexpr std::array kJobKinds{
    JobKind{JobType::Wander, "Wander", "Wandering"},
    JobKind{JobType::MoveCommand, "MoveCommand", "Moving"},
    JobKind{JobType::Eat, "Eat", "Eating"},
    JobKind{JobType::Sleep, "Sleep", "Sleeping"},
    JobKind{JobType::Leisure, "Leisure", "Relaxing"},
    JobKind{JobType::Harvest, "Harvest", "Harvesting"},
    JobKind{JobType::Chop, "Chop", "Chopping"},
    JobKind{JobType::Mine, "Mine", "Mining"},
    JobKind{JobType::Haul, "Haul", "Hauling"},
    JobKind{JobType::Construct, "Construct", "Constructing"},
    JobKind{JobType::Plant, "Plant", "Planting"},
    JobKind{JobType::Craft, "Craft", "Crafting"},
    JobKind{JobType::Attack, "Attack", "Fighting"},
    JobKind{JobType::Flee, "Flee", "Fleeing"},
};
inline constexpr std::size_t kJobTypeCount = kJobKinds.size();

// The row of a job kind.
constexpr const JobKind& job_kind(JobType type) { return kJobKinds[static_cast<std::size_t>(type)]; }

// The variant name, as log lines print a job kind.
std::string_view as_str(JobType type);

// What a job works on. Each record names its variant and lists its fields once; those that name
// an entity are templates over how they name it (see world/record_fields.hpp), the live form
// holding `Entity`.
namespace job_data {
struct None {
  static constexpr std::string_view kName = "None";
  friend bool operator==(const None&, const None&) = default;
};
struct MoveCommand {
  static constexpr std::string_view kName = "MoveCommand";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area_id;
  static constexpr auto fields() {
    using T = MoveCommand;
    return std::tuple{named<&T::x>("x"), named<&T::y>("y"), named<&T::area_id>("area_id")};
  }
  friend bool operator==(const MoveCommand&, const MoveCommand&) = default;
};
template <class Ref>
struct TargetEntityOf {
  static constexpr std::string_view kName = "TargetEntity";
  Ref entity{};
  static constexpr auto fields() { return std::tuple{named<&TargetEntityOf::entity>("entity")}; }
  friend bool operator==(const TargetEntityOf&, const TargetEntityOf&) = default;
};
template <class Ref>
struct ConstructionOf {
  static constexpr std::string_view kName = "Construction";
  Ref entity{};
  std::vector<MaterialCount> needs;
  static constexpr auto fields() {
    using T = ConstructionOf;
    return std::tuple{named<&T::entity>("entity"), named<&T::needs>("needs")};
  }
  friend bool operator==(const ConstructionOf&, const ConstructionOf&) = default;
};
template <class Ref>
struct PlantingOf {
  static constexpr std::string_view kName = "Planting";
  Ref entity{};
  std::vector<MaterialCount> needs;
  static constexpr auto fields() {
    using T = PlantingOf;
    return std::tuple{named<&T::entity>("entity"), named<&T::needs>("needs")};
  }
  friend bool operator==(const PlantingOf&, const PlantingOf&) = default;
};
template <class Ref>
struct CraftJobOf {
  static constexpr std::string_view kName = "CraftJob";
  Ref workshop{};
  std::string recipe_id;
  static constexpr auto fields() {
    using T = CraftJobOf;
    return std::tuple{named<&T::workshop>("workshop"), named<&T::recipe_id>("recipe_id")};
  }
  friend bool operator==(const CraftJobOf&, const CraftJobOf&) = default;
};
using TargetEntity = TargetEntityOf<Entity>;
using Construction = ConstructionOf<Entity>;
using Planting = PlantingOf<Entity>;
using CraftJob = CraftJobOf<Entity>;
}  // namespace job_data

using JobData = std::variant<job_data::None, job_data::MoveCommand, job_data::TargetEntity,
                             job_data::Construction, job_data::Planting, job_data::CraftJob>;

// One step of a job, as started, run tick by tick and completed by the job system (jobs/task_ops,
// with each kind's rules under jobs/tasks/). `x`, `y` and `area` name a goal cell and its area (an
// empty MoveTo area means the pawn's own area); `target` is the entity worked on; `ticks` and
// `work_ticks` are how long the task lasts. Each kind names its variant and lists its fields once
// (its saved form derives from them), and a kind of work names the skill it trains in `kSkill`:
// a kind counted in `work_ticks` trains it only when the task took any work.
namespace task {
struct MoveTo {
  static constexpr std::string_view kName = "MoveTo";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  static constexpr auto fields() {
    using T = MoveTo;
    return std::tuple{named<&T::x>("x"), named<&T::y>("y"), named<&T::area>("area")};
  }
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
// One step toward the goal cell, then the planner decides again.
struct MoveToward {
  static constexpr std::string_view kName = "MoveToward";
  std::int32_t goal_x = 0;
  std::int32_t goal_y = 0;
  std::string area;
  static constexpr auto fields() {
    using T = MoveToward;
    return std::tuple{named<&T::goal_x>("goal_x"), named<&T::goal_y>("goal_y"),
                      named<&T::area>("area")};
  }
  friend bool operator==(const MoveToward&, const MoveToward&) = default;
};
struct Wait {
  static constexpr std::string_view kName = "Wait";
  std::uint32_t ticks = 0;
  static constexpr auto fields() { return std::tuple{named<&Wait::ticks>("ticks")}; }
  friend bool operator==(const Wait&, const Wait&) = default;
};
template <class Ref>
struct PickUpOf {
  static constexpr std::string_view kName = "PickUp";
  static constexpr std::string_view kSkill = "Haul";
  Ref target{};
  std::uint32_t work_ticks = 0;
  // The most units taken from the stack; none takes the whole stack.
  std::optional<std::uint32_t> max_take;
  static constexpr auto fields() {
    using T = PickUpOf;
    return std::tuple{named<&T::target>("target"), named<&T::work_ticks>("work_ticks"),
                      named_or_default<&T::max_take>("max_take")};
  }
  friend bool operator==(const PickUpOf&, const PickUpOf&) = default;
};
template <class Ref>
struct ConsumeOf {
  static constexpr std::string_view kName = "Consume";
  Ref target{};
  std::uint32_t units = 1;  // also what a reader gives when the field is left out
  static constexpr auto fields() {
    using T = ConsumeOf;
    return std::tuple{named<&T::target>("target"), named_or_default<&T::units>("units")};
  }
  friend bool operator==(const ConsumeOf&, const ConsumeOf&) = default;
};
template <class Ref>
struct SleepAtOf {
  static constexpr std::string_view kName = "SleepAt";
  // a bed, or the pawn itself when it sleeps on the ground
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&SleepAtOf::target>("target"), named<&SleepAtOf::ticks>("ticks")};
  }
  friend bool operator==(const SleepAtOf&, const SleepAtOf&) = default;
};
template <class Ref>
struct RelaxOf {
  static constexpr std::string_view kName = "Relax";
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&RelaxOf::target>("target"), named<&RelaxOf::ticks>("ticks")};
  }
  friend bool operator==(const RelaxOf&, const RelaxOf&) = default;
};
template <class Ref>
struct HarvestOf {
  static constexpr std::string_view kName = "Harvest";
  static constexpr std::string_view kSkill = "Harvest";
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&HarvestOf::target>("target"), named<&HarvestOf::ticks>("ticks")};
  }
  friend bool operator==(const HarvestOf&, const HarvestOf&) = default;
};
template <class Ref>
struct ChopOf {
  static constexpr std::string_view kName = "Chop";
  static constexpr std::string_view kSkill = "Chop";
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&ChopOf::target>("target"), named<&ChopOf::ticks>("ticks")};
  }
  friend bool operator==(const ChopOf&, const ChopOf&) = default;
};
template <class Ref>
struct MineOf {
  static constexpr std::string_view kName = "Mine";
  static constexpr std::string_view kSkill = "Mine";
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&MineOf::target>("target"), named<&MineOf::ticks>("ticks")};
  }
  friend bool operator==(const MineOf&, const MineOf&) = default;
};
struct Drop {
  static constexpr std::string_view kName = "Drop";
  static constexpr std::string_view kSkill = "Haul";
  std::uint32_t work_ticks = 0;
  static constexpr auto fields() { return std::tuple{named<&Drop::work_ticks>("work_ticks")}; }
  friend bool operator==(const Drop&, const Drop&) = default;
};
template <class Ref>
struct DeliverOf {
  static constexpr std::string_view kName = "Deliver";
  static constexpr std::string_view kSkill = "Haul";
  Ref target{};
  std::uint32_t work_ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&DeliverOf::target>("target"), named<&DeliverOf::work_ticks>("work_ticks")};
  }
  friend bool operator==(const DeliverOf&, const DeliverOf&) = default;
};
template <class Ref>
struct BuildOf {
  static constexpr std::string_view kName = "Build";
  static constexpr std::string_view kSkill = "Construction";
  // the blueprint
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&BuildOf::target>("target"), named<&BuildOf::ticks>("ticks")};
  }
  friend bool operator==(const BuildOf&, const BuildOf&) = default;
};
template <class Ref>
struct PlantOf {
  static constexpr std::string_view kName = "Plant";
  static constexpr std::string_view kSkill = "Growing";
  // the planting site
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&PlantOf::target>("target"), named<&PlantOf::ticks>("ticks")};
  }
  friend bool operator==(const PlantOf&, const PlantOf&) = default;
};
template <class Ref>
struct CraftWorkOf {
  static constexpr std::string_view kName = "CraftWork";
  static constexpr std::string_view kSkill = "Craft";
  // the workshop
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&CraftWorkOf::target>("target"), named<&CraftWorkOf::ticks>("ticks")};
  }
  friend bool operator==(const CraftWorkOf&, const CraftWorkOf&) = default;
};
template <class Ref>
struct MeleeOf {
  static constexpr std::string_view kName = "Melee";
  static constexpr std::string_view kSkill = "Attack";
  Ref target{};
  std::uint32_t ticks = 0;
  static constexpr auto fields() {
    return std::tuple{named<&MeleeOf::target>("target"), named<&MeleeOf::ticks>("ticks")};
  }
  friend bool operator==(const MeleeOf&, const MeleeOf&) = default;
};
using PickUp = PickUpOf<Entity>;
using Consume = ConsumeOf<Entity>;
using SleepAt = SleepAtOf<Entity>;
using Relax = RelaxOf<Entity>;
using Harvest = HarvestOf<Entity>;
using Chop = ChopOf<Entity>;
using Mine = MineOf<Entity>;
using Deliver = DeliverOf<Entity>;
using Build = BuildOf<Entity>;
using Plant = PlantOf<Entity>;
using CraftWork = CraftWorkOf<Entity>;
using Melee = MeleeOf<Entity>;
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

}  // namespace ormela::world
