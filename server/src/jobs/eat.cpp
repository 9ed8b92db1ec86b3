#include "jobs/eat.hpp"

#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::eat {

// Planning of Eat jobs is not built yet: the job ends at once (and leaves the cooldown, as an Eat
// job that found no food does), so no meal is pretended.
JobAction fsm(world::GameWorld&, Entity, Job&) { return job_action::Finished{}; }

void on_abandoned(world::GameWorld& world, Entity pawn, const Job& job) {
  if (job.kind != JobType::Eat || job.state == kEatingState) return;
  world.ecs.insert(pawn, EatNeedCooldown{kNeedCooldownTicks});
}

void tick_need_cooldowns(world::GameWorld& world) {
  const std::vector<Entity> cooling = world.ecs.collect<EatNeedCooldown>();
  for (const Entity pawn : cooling) {
    EatNeedCooldown* cooldown = world.ecs.get<EatNeedCooldown>(pawn);
    if (cooldown == nullptr) continue;
    if (cooldown->ticks_left <= 1) {
      world.ecs.remove<EatNeedCooldown>(pawn);
    } else {
      --cooldown->ticks_left;
    }
  }
}

}  // namespace ormela::jobs::eat
