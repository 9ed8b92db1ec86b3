#include "events/eyes.hpp"

#include <string>

#include "world/game_world.hpp"

namespace ormela::events::eyes {

void on_gather_sense_caps(GameWorld& world, Entity entity, Payload& payload) {
  auto* caps = payload.get_if<SenseCaps>();
  if (caps == nullptr) return;
  if (const Eyes* eyes = world.ecs.get<Eyes>(entity)) caps->sight = eyes->radius_tiles;
}

void register_handlers(Events& events) { events.on(Event::gather_sense_caps, "Eyes", on_gather_sense_caps); }

}  // namespace ormela::events::eyes
