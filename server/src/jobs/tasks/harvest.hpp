#pragma once

// Harvesting a designated plant.

#include <cstdint>
#include <optional>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::harvest {

using world::Entity;

// Where a harvested plant starts growing again.
struct GrowthAfterHarvest {
  double current = 0.0;
  std::uint32_t stage = 0;
  friend bool operator==(const GrowthAfterHarvest&, const GrowthAfterHarvest&) = default;
};

// The growth of a plant of this maximum and stage count after a harvest: the middle of its
// definition's post-harvest stage (capped at the last stage), or nothing at all without one.
GrowthAfterHarvest growth_after_harvest(double max, std::uint32_t stages, std::optional<std::uint32_t> post);

// Whether the task may start: the plant is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Harvest& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Harvest& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Harvest& task);

}  // namespace ormela::jobs::tasks::harvest

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Harvest>
    : TaskRulesOf<world::task::Harvest, Stance::beside_target, &harvest::start, &harvest::tick, &harvest::complete> {};

}  // namespace ormela::jobs::tasks
