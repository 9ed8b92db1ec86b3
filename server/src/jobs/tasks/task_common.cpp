#include "jobs/tasks/task_common.hpp"

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {

bool target_exists(const world::GameWorld& world, Entity target) { return world.ecs.contains(target); }

}  // namespace ormela::jobs::tasks
