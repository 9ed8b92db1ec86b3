/*
 * Copies a pawn's sight radius into the payload of a sense query; without `Eyes` the field keeps
 * what the raiser put there, by default none.
 */
#include "events/eyes.hpp"

#include <string>

#include "world/game_world.hpp"

namespace ormela::events::eyes {

void on_gather_sense_caps(GameWorld& world, Entity entity, world::Payload& payload) {
  auto* caps = payload.get_if<world::SenseCaps>();
  if (caps == nullptr) return;
  if (const Eyes* eyes = world.ecs.get<Eyes>(entity)) caps->sight = eyes->radius_tiles;
}

void register_handlers(world::Events& events) {
  events.on(world::Event::gather_sense_caps, "Eyes", on_gather_sense_caps);
}

}  // namespace ormela::events::eyes
