#include "world/persistence/saved_job_conversion.hpp"

#include <utility>
#include <variant>

namespace ormela::persistence {
namespace {

namespace live = jobs::task;
namespace live_data = jobs::job_data;

struct JobDataToSaved {
  const IdOfEntity& id_of;

  std::string id(world::Entity e) const { return id_of(e).value_or(std::string()); }

  SavedJobData operator()(const live_data::None&) const { return saved_job_data::None{}; }
  SavedJobData operator()(const live_data::MoveCommand& d) const {
    return saved_job_data::MoveCommand{d.x, d.y, d.area_id};
  }
  SavedJobData operator()(const live_data::TargetEntity& d) const {
    return saved_job_data::TargetEntity{id(d.entity)};
  }
  SavedJobData operator()(const live_data::Construction& d) const {
    return saved_job_data::Construction{id(d.entity), d.needs};
  }
  SavedJobData operator()(const live_data::Planting& d) const {
    return saved_job_data::Planting{id(d.entity), d.needs};
  }
  SavedJobData operator()(const live_data::CraftJob& d) const {
    return saved_job_data::CraftJob{id(d.workshop), d.recipe_id};
  }
};

struct TaskToSaved {
  const IdOfEntity& id_of;

  std::string id(world::Entity e) const { return id_of(e).value_or(std::string()); }

  SavedTask operator()(const live::MoveTo& t) const { return saved_task::MoveTo{t.x, t.y, t.area}; }
  SavedTask operator()(const live::MoveToward& t) const {
    return saved_task::MoveToward{t.goal_x, t.goal_y, t.area};
  }
  SavedTask operator()(const live::Wait& t) const { return saved_task::Wait{t.ticks}; }
  SavedTask operator()(const live::PickUp& t) const {
    return saved_task::PickUp{id(t.target), t.work_ticks, t.max_take};
  }
  SavedTask operator()(const live::Consume& t) const { return saved_task::Consume{id(t.target), t.units}; }
  SavedTask operator()(const live::SleepAt& t) const { return saved_task::SleepAt{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Relax& t) const { return saved_task::Relax{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Harvest& t) const { return saved_task::Harvest{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Chop& t) const { return saved_task::Chop{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Mine& t) const { return saved_task::Mine{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Drop& t) const { return saved_task::Drop{t.work_ticks}; }
  SavedTask operator()(const live::Deliver& t) const {
    return saved_task::Deliver{id(t.target), t.work_ticks};
  }
  SavedTask operator()(const live::Build& t) const { return saved_task::Build{id(t.target), t.ticks}; }
  SavedTask operator()(const live::Plant& t) const { return saved_task::Plant{id(t.target), t.ticks}; }
  SavedTask operator()(const live::CraftWork& t) const {
    return saved_task::CraftWork{id(t.target), t.ticks};
  }
  SavedTask operator()(const live::Melee& t) const { return saved_task::Melee{id(t.target), t.ticks}; }
};

// Resolves the id of a job's or task's target. The empty id stands for an entity that had no id
// when the snapshot was taken, so it names nothing, whatever entity may carry it now.
std::optional<world::Entity> resolve_target(const std::string& id, const EntityOfId& entity_of) {
  if (id.empty()) return std::nullopt;
  return entity_of(id);
}

struct SavedToJobData {
  const EntityOfId& entity_of;

  std::optional<jobs::JobData> operator()(const saved_job_data::None&) const { return live_data::None{}; }
  std::optional<jobs::JobData> operator()(const saved_job_data::MoveCommand& d) const {
    return live_data::MoveCommand{d.x, d.y, d.area_id};
  }
  std::optional<jobs::JobData> operator()(const saved_job_data::TargetEntity& d) const {
    const auto e = resolve_target(d.entity, entity_of);
    if (!e) return std::nullopt;
    return live_data::TargetEntity{*e};
  }
  std::optional<jobs::JobData> operator()(const saved_job_data::Construction& d) const {
    const auto e = resolve_target(d.entity, entity_of);
    if (!e) return std::nullopt;
    return live_data::Construction{*e, d.needs};
  }
  std::optional<jobs::JobData> operator()(const saved_job_data::Planting& d) const {
    const auto e = resolve_target(d.entity, entity_of);
    if (!e) return std::nullopt;
    return live_data::Planting{*e, d.needs};
  }
  std::optional<jobs::JobData> operator()(const saved_job_data::CraftJob& d) const {
    const auto e = resolve_target(d.workshop, entity_of);
    if (!e) return std::nullopt;
    return live_data::CraftJob{*e, d.recipe_id};
  }
};

struct SavedToTask {
  const EntityOfId& entity_of;

  // The live task of kind Live with the resolved target and the given other fields.
  template <class Live, class... Rest>
  std::optional<jobs::Task> targeted(const std::string& target, Rest... rest) const {
    const auto e = resolve_target(target, entity_of);
    if (!e) return std::nullopt;
    return jobs::Task(Live{*e, std::move(rest)...});
  }

  std::optional<jobs::Task> operator()(const saved_task::MoveTo& t) const { return live::MoveTo{t.x, t.y, t.area}; }
  std::optional<jobs::Task> operator()(const saved_task::MoveToward& t) const {
    return live::MoveToward{t.goal_x, t.goal_y, t.area};
  }
  std::optional<jobs::Task> operator()(const saved_task::Wait& t) const { return live::Wait{t.ticks}; }
  std::optional<jobs::Task> operator()(const saved_task::PickUp& t) const {
    return targeted<live::PickUp>(t.target, t.work_ticks, t.max_take);
  }
  std::optional<jobs::Task> operator()(const saved_task::Consume& t) const {
    return targeted<live::Consume>(t.target, t.units);
  }
  std::optional<jobs::Task> operator()(const saved_task::SleepAt& t) const {
    return targeted<live::SleepAt>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Relax& t) const {
    return targeted<live::Relax>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Harvest& t) const {
    return targeted<live::Harvest>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Chop& t) const {
    return targeted<live::Chop>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Mine& t) const {
    return targeted<live::Mine>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Drop& t) const { return live::Drop{t.work_ticks}; }
  std::optional<jobs::Task> operator()(const saved_task::Deliver& t) const {
    return targeted<live::Deliver>(t.target, t.work_ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Build& t) const {
    return targeted<live::Build>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Plant& t) const {
    return targeted<live::Plant>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::CraftWork& t) const {
    return targeted<live::CraftWork>(t.target, t.ticks);
  }
  std::optional<jobs::Task> operator()(const saved_task::Melee& t) const {
    return targeted<live::Melee>(t.target, t.ticks);
  }
};

}  // namespace

// The two enumerations list the same kinds in the same order.
SavedJobType job_type_to_saved(jobs::JobType type) { return static_cast<SavedJobType>(type); }
jobs::JobType saved_to_job_type(SavedJobType type) { return static_cast<jobs::JobType>(type); }

SavedJobData job_data_to_saved(const jobs::JobData& data, const IdOfEntity& id_of) {
  return std::visit(JobDataToSaved{id_of}, data);
}

SavedTask task_to_saved(const jobs::Task& task, const IdOfEntity& id_of) {
  return std::visit(TaskToSaved{id_of}, task);
}

SavedJob job_to_saved(const jobs::Job& job, const IdOfEntity& id_of) {
  SavedJob saved{job_type_to_saved(job.kind), job.state, job_data_to_saved(job.data, id_of), {}};
  saved.exclude.reserve(job.exclude.size());
  for (const world::Entity e : job.exclude) {
    if (auto id = id_of(e)) saved.exclude.push_back(std::move(*id));
  }
  return saved;
}

SavedActiveTask active_task_to_saved(const jobs::ActiveTask& active, const IdOfEntity& id_of) {
  return {task_to_saved(active.task, id_of), active.elapsed};
}

std::optional<jobs::JobData> saved_to_job_data(const SavedJobData& data, const EntityOfId& entity_of) {
  return std::visit(SavedToJobData{entity_of}, data);
}

std::optional<jobs::Task> saved_to_task(const SavedTask& task, const EntityOfId& entity_of) {
  return std::visit(SavedToTask{entity_of}, task);
}

std::optional<jobs::Job> saved_to_job(const SavedJob& job, const EntityOfId& entity_of) {
  auto data = saved_to_job_data(job.data, entity_of);
  if (!data) return std::nullopt;
  jobs::Job live{saved_to_job_type(job.kind), job.state, std::move(*data), {}};
  for (const std::string& id : job.exclude) {
    if (const auto e = entity_of(id)) live.exclude.insert(*e);
  }
  return live;
}

std::optional<jobs::ActiveTask> saved_to_active_task(const SavedActiveTask& active,
                                                     const EntityOfId& entity_of) {
  auto task = saved_to_task(active.task, entity_of);
  if (!task) return std::nullopt;
  return jobs::ActiveTask{std::move(*task), active.ticks};
}

}  // namespace ormela::persistence
