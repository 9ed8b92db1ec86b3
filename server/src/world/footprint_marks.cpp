#include "world/footprint_marks.hpp"

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {

void remark_footprint(GameWorld& world, Entity entity, U32Pair before) {
  const U32Pair after = entity_footprint(world, entity);
  if (after == before) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;
  Cartographer& carto = world.cartographer;

  if (world.ecs.has<Blocking>(entity)) {
    for_each_footprint_cell(carto, at, before, [&](std::int32_t x, std::int32_t y) { carto.set_blocking(at.area, x, y, false); });
    for_each_footprint_cell(carto, at, after, [&](std::int32_t x, std::int32_t y) { carto.set_blocking(at.area, x, y, true); });
  }
  if (const MovementCost* cost = world.ecs.get<MovementCost>(entity)) {
    const std::uint32_t value = cost->cost;
    for_each_footprint_cell(carto, at, before,
                            [&](std::int32_t x, std::int32_t y) { carto.clear_movement_cost(at.area, x, y); });
    for_each_footprint_cell(carto, at, after,
                            [&](std::int32_t x, std::int32_t y) { carto.set_movement_cost(at.area, x, y, value); });
  }
}

}  // namespace ormela::world
