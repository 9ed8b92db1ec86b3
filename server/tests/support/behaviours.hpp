#pragma once

// Worlds with the server's own behaviours (all of them, or those of one module), and the job offers
// a pawn gets when it asks for them.

#include <utility>
#include <vector>

#include "world/job_events.hpp"
#include "events/register.hpp"
#include "world/game_world.hpp"

namespace ormela::testing {

// A fresh table holding every behaviour the server registers.
inline world::Events registered_behaviours() {
  world::Events table;
  events::register_behaviors(table);
  return table;
}

// A world without content whose only behaviours are those `add` registers.
inline world::GameWorld world_with_behaviours(void (*add)(world::Events&)) {
  world::Events table;
  add(table);
  return world::GameWorld(registry::Registry{}, std::move(table));
}

// Every offer the pawn's behaviours make when it asks for a job, in the order they are made.
inline std::vector<world::IdleOffer> job_offers(world::GameWorld& world, world::Entity pawn) {
  world::GetJobOffersData asked;
  world.emit(pawn, world::Event::get_job_offers, asked);
  return std::move(asked.offers);
}

}  // namespace ormela::testing
