#include "jobs/tasks/relax.hpp"

#include <algorithm>
#include <string>

#include "float_text.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks::relax {
namespace {

constexpr double kDefaultLeisureQuality = 1.0;  // a target that is no leisure item
constexpr double kMoodCap = 100.0;

}  // namespace

bool start(world::GameWorld& world, Entity, const world::task::Relax& task) {
  return world.ecs.has<LeisureItem>(task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Relax& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.ticks);
}

// Relaxing raises mood by the leisure item's quality (1 without one), never past the cap; a
// negative quality gives nothing.
void complete(world::GameWorld& world, Entity pawn, const world::task::Relax& task) {
  const LeisureItem* item = world.ecs.get<LeisureItem>(task.target);
  const double quality = item != nullptr ? item->quality : kDefaultLeisureQuality;
  const double gain = std::max(quality, 0.0) * kMoodPerQuality;
  if (Mood* mood = world.ecs.get<Mood>(pawn)) {
    mood->current = std::min(mood->current + gain, kMoodCap);
    utils::log_line("[jobs] Relaxed at quality " + plain_float(quality) + ": mood +" + plain_float(gain));
  }
  world.mark_dirty(pawn);
}

}  // namespace ormela::jobs::tasks::relax
