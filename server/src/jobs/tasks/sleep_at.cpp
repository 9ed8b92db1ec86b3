#include "jobs/tasks/sleep_at.hpp"

#include <algorithm>
#include <string>

#include "float_text.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::sleep_at {
namespace {

constexpr double kBedSleepRelief = 400.0;     // tiredness taken off by a sleep in a bed
constexpr double kGroundSleepRelief = 200.0;  // and by a sleep on the ground

}  // namespace

bool start(world::GameWorld& world, Entity pawn, const world::task::SleepAt& task) {
  return task.target == pawn || world.ecs.has<Sleepable>(task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::SleepAt& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// Sleep lowers tiredness: more in a bed than on the ground. The bed's recovery rate does not count.
void complete(world::GameWorld& world, Entity pawn, const world::task::SleepAt& task) {
  if (Tiredness* tiredness = world.ecs.get<Tiredness>(pawn)) {
    const bool in_bed = world.ecs.has<Sleepable>(task.target);
    const double reduction = in_bed ? kBedSleepRelief : kGroundSleepRelief;
    tiredness->current = std::max(tiredness->current - reduction, 0.0);
    utils::log_line(std::string("[jobs] Slept") + (in_bed ? "" : " (ground)") + ": tiredness reduced by " +
                    plain_float(reduction));
  }
  world.mark_dirty(pawn);
}

}  // namespace ormela::jobs::tasks::sleep_at
