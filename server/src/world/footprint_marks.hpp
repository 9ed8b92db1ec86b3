#pragma once

// The cartographer marks an entity leaves on the cells of its footprint: a blocked mark for an
// entity with `Blocking`, an extra step cost for one with `MovementCost`. When a finished building
// or plant takes a footprint other than its site's, the marks move with it, so the live world
// agrees with what a rebuild after loading would mark.
//
// Every place that marks, clears or counts footprint cells walks them with
// for_each_footprint_cell, so they all read a footprint the same way.

#include <algorithm>
#include <cstdint>

#include "components.hpp"
#include "world/cartographer.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// A width or height at least this large (it would be negative as a signed 32-bit number) gives no
// cell, like 0 does.
inline constexpr std::uint32_t kFootprintSizeLimit = 0x8000'0000u;

// Calls fn(x, y) for every cell of the footprint `size` (width, height) standing at `at` that lies
// on the area's map, row by row. A width or height of 0 or of 2^31 or more gives no cell, and an
// area without a map has none: cells off a map block and cost nothing whatever their marks say,
// so a huge size costs no more than the map. The arithmetic is done in 64 bits.
template <class Fn>
void for_each_footprint_cell(const Cartographer& cartographer, const Position& at, U32Pair size, Fn&& fn) {
  const auto [width, height] = size;
  if (width == 0 || height == 0 || width >= kFootprintSizeLimit || height >= kFootprintSizeLimit) return;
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
// cells beyond it block whatever their marks say.
void remark_footprint(GameWorld& world, Entity entity, U32Pair before);

}  // namespace ormela::world
