#include "world/footprint_marks.hpp"

#include <algorithm>
#include <cstdint>

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {
namespace {

// Calls fn(x, y) for every cell of the footprint (x, y, width, height) that lies on the area's
// map, row by row. No map: no cell.
template <class Fn>
void for_cells_on_map(const GameWorld& world, const Position& at, U32Pair footprint, Fn&& fn) {
  const Carte* map = world.cartographer.get_map(at.area);
  if (map == nullptr || footprint.first == 0 || footprint.second == 0) return;
  const std::int64_t col_from = std::max<std::int64_t>(at.x, 0);
  const std::int64_t row_from = std::max<std::int64_t>(at.y, 0);
  const std::int64_t col_to = std::min<std::int64_t>(std::int64_t{at.x} + footprint.first, map->width);
  const std::int64_t row_to = std::min<std::int64_t>(std::int64_t{at.y} + footprint.second, map->height);
  for (std::int64_t y = row_from; y < row_to; ++y) {
    for (std::int64_t x = col_from; x < col_to; ++x) fn(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  }
}

}  // namespace

void remark_footprint(GameWorld& world, Entity entity, U32Pair before) {
  const U32Pair after = entity_footprint(world, entity);
  if (after == before) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;
  Cartographer& carto = world.cartographer;

  if (world.ecs.has<Blocking>(entity)) {
    for_cells_on_map(world, at, before, [&](std::int32_t x, std::int32_t y) { carto.set_blocking(at.area, x, y, false); });
    for_cells_on_map(world, at, after, [&](std::int32_t x, std::int32_t y) { carto.set_blocking(at.area, x, y, true); });
  }
  if (const MovementCost* cost = world.ecs.get<MovementCost>(entity)) {
    const std::uint32_t value = cost->cost;
    for_cells_on_map(world, at, before, [&](std::int32_t x, std::int32_t y) { carto.clear_movement_cost(at.area, x, y); });
    for_cells_on_map(world, at, after,
                     [&](std::int32_t x, std::int32_t y) { carto.set_movement_cost(at.area, x, y, value); });
  }
}

}  // namespace ormela::world
