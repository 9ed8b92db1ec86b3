#pragma once

// The cells of an entity's footprint, as the map bookkeeping behaviours walk them: from the
// entity's `Position`, its `Size` (or one cell without one), row by row.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "components.hpp"
#include "world/cartographer.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events {

// Calls fn(x, y) for every footprint cell of an entity standing at `at`: dy outer, dx inner.
// Width and height count as signed 32-bit numbers, so 0 or a value above 2,147,483,647 gives no
// cell. The arithmetic is done in 64 bits; cells beyond the 32-bit range are never written. When
// the area has a map, only the cells on it are visited: cells off a map block and have no cost
// whatever their marks say, so a huge size costs no more than the map.
template <class Fn>
void for_each_footprint_cell(const world::GameWorld& world, world::Entity entity, const Position& at, Fn&& fn) {
  const U32Pair size = world::entity_footprint(world, entity);
  const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(size.first));
  const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(size.second));
  if (width <= 0 || height <= 0) return;
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  std::int64_t col_from = at.x;
  std::int64_t row_from = at.y;
  std::int64_t col_to = std::min(col_from + width - 1, kHighest);
  std::int64_t row_to = std::min(row_from + height - 1, kHighest);
  if (const world::Carte* map = world.cartographer.get_map(at.area)) {
    col_from = std::max<std::int64_t>(col_from, 0);
    row_from = std::max<std::int64_t>(row_from, 0);
    col_to = std::min<std::int64_t>(col_to, std::int64_t{map->width} - 1);
    row_to = std::min<std::int64_t>(row_to, std::int64_t{map->height} - 1);
  }
  for (std::int64_t y = row_from; y <= row_to; ++y) {
    for (std::int64_t x = col_from; x <= col_to; ++x) fn(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  }
}

}  // namespace ormela::events
