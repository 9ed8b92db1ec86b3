#pragma once

// The cartographer marks an entity leaves on the cells of its footprint: a blocked mark for an
// entity with `Blocking`, an extra step cost for one with `MovementCost`. When a finished building
// or plant takes a footprint other than its site's, the marks move with it, so the live world
// agrees with what a rebuild after loading would mark.
//
// A cell blocks while the footprint of anything with `Blocking` covers it, and costs the largest
// `MovementCost` of the footprints covering it, unless it is an end of a portal edge (those stay
// passable and free of cost whatever stands there). Whenever a footprint leaves a cell (its entity
// is finished into something that does not block, takes another footprint, or is destroyed) the
// cell's block and cost are worked out again from what still covers it, as a load marks them, so
// one of two overlapping entities going away never opens or clears the cell under the other.
//
// Every place that marks, clears or counts footprint cells walks them with
// for_each_footprint_cell, so they all read a footprint the same way.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "components.hpp"
#include "world/cartographer.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// A width or height at least this large (it would be negative as a signed 32-bit number) gives no
// cell, like 0 does.
inline constexpr std::uint32_t kFootprintSizeLimit = 0x8000'0000u;

// Whether a footprint of `size` (width, height) can cover any cell: neither side is 0 nor 2^31 or more.
inline bool footprint_has_cells(U32Pair size) {
  return size.first != 0 && size.second != 0 && size.first < kFootprintSizeLimit && size.second < kFootprintSizeLimit;
}

// Calls fn(x, y) for every cell of the footprint `size` (width, height) standing at `at` that lies
// on the area's map, row by row. A width or height of 0 or of 2^31 or more gives no cell, and an
// area without a map has none: cells off a map block and cost nothing whatever their marks say,
// so a huge size costs no more than the map. The arithmetic is done in 64 bits.
template <class Fn>
void for_each_footprint_cell(const Cartographer& cartographer, const Position& at, U32Pair size, Fn&& fn) {
  if (!footprint_has_cells(size)) return;
  const auto [width, height] = size;
  const Carte* map = cartographer.get_map(at.area);
  if (map == nullptr) return;
  const std::int64_t col_from = std::max<std::int64_t>(at.x, 0);
  const std::int64_t row_from = std::max<std::int64_t>(at.y, 0);
  const std::int64_t col_end = std::min<std::int64_t>(std::int64_t{at.x} + width, map->width);
  const std::int64_t row_end = std::min<std::int64_t>(std::int64_t{at.y} + height, map->height);
  for (std::int64_t y = row_from; y < row_end; ++y) {
    for (std::int64_t x = col_from; x < col_end; ++x) fn(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  }
}

// Moves the entity's marks from the footprint `before` (width, height) at its position to its
// current footprint. Nothing happens when the two are equal, when the entity has no position, or
// when it carries neither `Blocking` nor `MovementCost`. Only cells on the area's map are touched:
// cells beyond it block whatever their marks say. A cell the footprint leaves keeps its block and
// cost while something else that blocks or costs still covers it.
void remark_footprint(GameWorld& world, Entity entity, U32Pair before);

// Notes a footprint of `size` of an entity with `Blocking` or `MovementCost` in the world's mark
// reach (GameWorld::mark_reach), unless it covers no cell.
void note_mark_reach(GameWorld& world, U32Pair size);

// Blocks the cells of the footprint `size` at `at` of an entity with `Blocking` (the ends of portal
// edges excepted), after noting the footprint in the world's mark reach.
void block_footprint(GameWorld& world, const Position& at, U32Pair size);

// Gives the cells of the footprint `size` at `at` of an entity with `MovementCost` its `cost`, where
// no larger cost lies already (the ends of portal edges excepted), after noting the footprint in
// the world's mark reach.
void cost_footprint(GameWorld& world, const Position& at, U32Pair size, std::uint32_t cost);

// Whether the footprint of a placed entity with `Blocking` covers the cell (x, y) of the area.
// `leaving`, and any entity queued for destruction, no longer count. Looks only at the entities
// placed within the world's mark reach of the cell, never at the whole area.
bool blocking_covers_cell(const GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                          std::optional<Entity> leaving = std::nullopt);

// Works the block of the cell (x, y) out again from what covers it now (blocking_covers_cell), as
// a load marks it: blocked while covered, unless it is an end of a portal edge.
void refresh_cell_block(GameWorld& world, const std::string& area, std::int32_t x, std::int32_t y,
                        std::optional<Entity> leaving = std::nullopt);

// refresh_cell_block for every cell of the footprint `size` at `at` that lies on the area's map:
// what a blocking footprint leaving those cells calls (`leaving`: its entity, when it still stands).
void refresh_footprint_blocks(GameWorld& world, const Position& at, U32Pair size,
                              std::optional<Entity> leaving = std::nullopt);

// Works the cost of every cell of the footprint `size` at `at` that lies on the area's map out
// again from what covers it now, as a load marks it: the largest `MovementCost` among the
// footprints covering the cell (`leaving`, and any entity queued for destruction, no longer count),
// none on an end of a portal edge. What a costly footprint leaving those cells calls.
void refresh_footprint_costs(GameWorld& world, const Position& at, U32Pair size,
                             std::optional<Entity> leaving = std::nullopt);

}  // namespace ormela::world
