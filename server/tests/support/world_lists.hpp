#pragma once

// Membership in the world's lists of entities (an area's, a cell's), which come in store order,
// and the occupancy of every cell an entity stands on, for comparing a world before and after.

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>

#include "world/ecs.hpp"
#include "world/game_world.hpp"

namespace ormela::testing_support {

inline bool listed(std::span<const world::Entity> list, world::Entity entity) {
  return std::find(list.begin(), list.end(), entity) != list.end();
}

// The occupancy count of every cell a placed entity stands on, by area and cell.
inline std::map<std::tuple<std::string, std::int32_t, std::int32_t>, std::uint32_t> occupancy_by_cell(
    const world::GameWorld& world) {
  std::map<std::tuple<std::string, std::int32_t, std::int32_t>, std::uint32_t> out;
  world.ecs.each<Position>([&](world::Entity, const Position& p) {
    out[{p.area, p.x, p.y}] = world.tile_occupancy_count(p.area, p.x, p.y);
  });
  return out;
}

}  // namespace ormela::testing_support
