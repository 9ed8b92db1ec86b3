/*
 * Ends a pawn's life in two steps on the same event: its job is cleared first, while its
 * components are still there to work on, and the request for destruction comes last. Both handlers
 * share one guard, a DeathData payload and an entity not yet queued.
 */
#include "events/death.hpp"

#include <string>

#include "jobs/job_ops.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::events::death {

void on_death_job(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::DeathData>() == nullptr || world.queued_for_destruction(entity)) return;
  jobs::clear_job(world, entity);
}

void on_death_destroy(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::DeathData>() == nullptr || world.queued_for_destruction(entity)) return;
  const Name* name = world.ecs.get<Name>(entity);
  const std::string full = name != nullptr ? name->full : std::string();
  utils::log_line("[death] " + utils::log_safe(full) + " has died");
  // From here on the queued test holds, so a further death in the same tick is neither logged nor
  // handled again.
  world.destroy_entity(entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::death, "Job", on_death_job);
  events.on(world::Event::death, "Destroy", on_death_destroy);
}

}  // namespace ormela::events::death
