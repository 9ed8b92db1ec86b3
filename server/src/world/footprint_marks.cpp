#include "world/footprint_marks.hpp"

#include <vector>

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {

namespace {

// The one rule of a cell's block, given whether a blocking footprint covers it.
void apply_block_rule(Cartographer& carto, const std::string& area, std::int32_t x, std::int32_t y, bool covered) {
  carto.set_blocking(area, x, y, covered && !carto.is_portal_end(area, I32Pair{x, y}));
}

// The one rule of a cell's cost, given the largest cost of the footprints covering it.
void apply_cost_rule(Cartographer& carto, const std::string& area, std::int32_t x, std::int32_t y,
                     std::uint32_t largest) {
  carto.clear_movement_cost(area, x, y);
  if (largest != 0 && !carto.is_portal_end(area, I32Pair{x, y})) carto.set_movement_cost(area, x, y, largest);
}

// Whether the footprint `size` at `at` covers the cell (x, y); arithmetic in 64 bits, and a size of
// 0 or of 2^31 or more covers nothing, as for_each_footprint_cell reads it.
bool footprint_covers_cell(const Position& at, U32Pair size, std::int32_t x, std::int32_t y) {
  if (!footprint_has_cells(size)) return false;
  const auto [width, height] = size;
  return x >= at.x && std::int64_t{x} < std::int64_t{at.x} + width && y >= at.y &&
         std::int64_t{y} < std::int64_t{at.y} + height;
}

// Calls stop(mark) with the `Mark` component of each entity placed within the world's mark reach
// of the cell (x, y) whose footprint covers it, `leaving` and any entity queued for destruction
// left out, until stop answers true; answers whether it did. Lists the entities near the cell in
// `near` (cleared first), so that a caller working out many cells reuses one list.
template <class Mark, class Stop>
bool find_marking_cover(const GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                        std::optional<Entity> leaving, std::vector<Entity>& near, Stop&& stop) {
  const auto [reach_x, reach_y] = world.mark_reach();
  near.clear();
  world.entities_in_rect(area, std::int64_t{x} - reach_x + 1, std::int64_t{y} - reach_y + 1, x, y, near);
  for (const Entity e : near) {
    if (e == leaving) continue;
    const Mark* mark = world.ecs.get<Mark>(e);
    if (mark == nullptr || world.queued_for_destruction(e)) continue;
    const Position* at = world.ecs.get<Position>(e);
    if (at != nullptr && footprint_covers_cell(*at, entity_footprint(world, e), x, y) && stop(*mark)) return true;
  }
  return false;
}

bool covered_by_blocking(const GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                         std::optional<Entity> leaving, std::vector<Entity>& near) {
  return find_marking_cover<Blocking>(world, area, x, y, leaving, near, [](const Blocking&) { return true; });
}

std::uint32_t largest_covering_cost(const GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                                    std::optional<Entity> leaving, std::vector<Entity>& near) {
  std::uint32_t largest = 0;
  find_marking_cover<MovementCost>(world, area, x, y, leaving, near, [&](const MovementCost& cost) {
    largest = std::max(largest, cost.cost);
    return false;
  });
  return largest;
}

}  // namespace

void note_mark_reach(GameWorld& world, U32Pair size) {
  if (footprint_has_cells(size)) world.note_marking_footprint(size);
}

void block_footprint(GameWorld& world, const Position& at, U32Pair size) {
  note_mark_reach(world, size);
  Cartographer& carto = world.cartographer;
  for_each_footprint_cell(carto, at, size,
                          [&](std::int32_t x, std::int32_t y) { apply_block_rule(carto, at.area, x, y, true); });
}

void cost_footprint(GameWorld& world, const Position& at, U32Pair size, std::uint32_t cost) {
  note_mark_reach(world, size);
  Cartographer& carto = world.cartographer;
  for_each_footprint_cell(carto, at, size, [&](std::int32_t x, std::int32_t y) {
    apply_cost_rule(carto, at.area, x, y, std::max(cost, carto.movement_cost_at(at.area, x, y)));
  });
}

bool blocking_covers_cell(const GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                          std::optional<Entity> leaving) {
  std::vector<Entity> near;
  return covered_by_blocking(world, area, x, y, leaving, near);
}

void refresh_cell_block(GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                        std::optional<Entity> leaving) {
  std::vector<Entity> near;
  apply_block_rule(world.cartographer, area, x, y, covered_by_blocking(world, area, x, y, leaving, near));
}

void refresh_footprint_blocks(GameWorld& world, const Position& at, U32Pair size, std::optional<Entity> leaving) {
  std::vector<Entity> near;
  for_each_footprint_cell(world.cartographer, at, size, [&](std::int32_t x, std::int32_t y) {
    apply_block_rule(world.cartographer, at.area, x, y, covered_by_blocking(world, at.area, x, y, leaving, near));
  });
}

void refresh_footprint_costs(GameWorld& world, const Position& at, U32Pair size, std::optional<Entity> leaving) {
  std::vector<Entity> near;
  for_each_footprint_cell(world.cartographer, at, size, [&](std::int32_t x, std::int32_t y) {
    apply_cost_rule(world.cartographer, at.area, x, y, largest_covering_cost(world, at.area, x, y, leaving, near));
  });
}

void remark_footprint(GameWorld& world, Entity entity, U32Pair before) {
  const U32Pair after = entity_footprint(world, entity);
  if (after == before) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;

  if (world.ecs.has<Blocking>(entity)) {
    block_footprint(world, at, after);
    // The cells still covered by the new footprint stay blocked: it is among what covers them.
    refresh_footprint_blocks(world, at, before);
  }
  if (const MovementCost* cost = world.ecs.get<MovementCost>(entity)) {
    cost_footprint(world, at, after, cost->cost);
    // The cells still covered by the new footprint keep its cost: it is among what covers them.
    refresh_footprint_costs(world, at, before);
  }
}

}  // namespace ormela::world
