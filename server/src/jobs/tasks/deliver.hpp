#pragma once

// Delivering the carried item to a blueprint, planting site or workshop.

#include <cstdint>
#include <optional>

#include "jobs/tasks/task_rules.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks::deliver {

using world::Entity;

// The last item in the pawn's inventory that the site still needs (a live item with units, of a
// kind its remaining material rows or the workshop's missing inputs ask for): the one a Deliver
// hands over. None when the pawn carries nothing the site needs.
std::optional<Entity> carried_item_for_site(const world::GameWorld& world, Entity pawn, Entity site);

// Whether the task may start: the site is still in the store.
bool start(world::GameWorld& world, Entity pawn, const world::task::Deliver& task);
// One tick, `elapsed` counting this one; answers whether the task has finished.
bool tick(world::GameWorld& world, Entity pawn, const world::task::Deliver& task, std::uint32_t elapsed);
// The effects of the finished task.
void complete(world::GameWorld& world, Entity pawn, const world::task::Deliver& task);

}  // namespace ormela::jobs::tasks::deliver

namespace ormela::jobs::tasks {

template <>
struct TaskRules<world::task::Deliver>
    : TaskRulesOf<world::task::Deliver, Stance::beside_target, &deliver::start, &deliver::tick, &deliver::complete> {};

}  // namespace ormela::jobs::tasks
