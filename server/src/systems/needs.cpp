/*
 * Raises `needs_tick` for each `Pawn` entity, over a list gathered before the first handler can
 * run.
 */
#include "systems/needs.hpp"

#include "world/game_world.hpp"

namespace ormela::systems {

void needs_system(world::GameWorld& world) {
  const world::Ecs::LentHandles pawns = world.ecs.gather<Pawn>();
  for (const world::Entity pawn : pawns) {
    world::NoData none;
    world.emit(pawn, world::Event::needs_tick, none);
  }
}

}  // namespace ormela::systems
