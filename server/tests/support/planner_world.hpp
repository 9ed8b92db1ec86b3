#pragma once

// A world for the job planners' tests: no content, every behaviour the server registers, and the
// all-grass maps the test names. Each test derives its own fixture and spawns the pawns it needs.
//
//   struct Yard : testing::PlannerWorld {
//     Entity pawn;
//     Yard() : PlannerWorld({{"a", 12, 12}}) { pawn = world.spawn_raw(Position{2, 2, "a"}, Pawn{}).first; }
//   };

#include <cstdint>
#include <string>
#include <vector>

#include "behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::testing {

struct MapSize {
  std::string id;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PlannerWorld {
  world::GameWorld world{registry::Registry{}, registered_behaviours()};

  explicit PlannerWorld(const std::vector<MapSize>& maps) {
    for (const MapSize& map : maps) world.cartographer.create_map(map.id, map.width, map.height);
  }
};

}  // namespace ormela::testing
