#pragma once

// Which of a list of rectangles first covers each cell of one area's map. Periodic systems that
// ask "which zone, if any, holds this entity" for every entity of an area build this once per pass
// and answer each entity with one lookup, so a pass costs the area's entities plus the zones' rows
// and covered cells, never entities times zones. Only cells on the map are covered: cells outside
// it block, so nothing stands there. A few rectangles are kept as they are, clipped to the map, and
// tested in turn: the answer is the same, and building the cover then costs nothing per cell, which
// matters for the many areas that hold one or two zones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "components.hpp"

namespace ormela::world {

class GameWorld;

class FirstCover {
 public:
  // `rects` (x, y, width, height) in priority order; the map is `map_width` by `map_height` cells.
  FirstCover(std::span<const PlotRect> rects, std::uint32_t map_width, std::uint32_t map_height);

  // The index in `rects` of the first rectangle that covers the cell; none off the map or where
  // no rectangle lies.
  std::optional<std::size_t> first_at(std::int64_t x, std::int64_t y) const;

  // Calls fn(x, y) for every covered cell, row by row.
  template <class Fn>
  void each_covered(Fn&& fn) const {
    for (std::int64_t row = 0; row < height_; ++row) {
      for (std::int64_t col = 0; col < width_; ++col) {
        if (first_in_box(col, row) != kNone) {
          fn(static_cast<std::int32_t>(left_ + col), static_cast<std::int32_t>(top_ + row));
        }
      }
    }
  }

  // Up to this many rectangles with cells on the map are tested in turn instead of painted into a
  // map of the cells.
  static constexpr std::size_t kRectsTestedInTurn = 4;

  // A rectangle's cells on the map: columns [left, right) and rows [top, bottom).
  struct Clipped {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
    bool empty() const { return left >= right || top >= bottom; }
  };

 private:
  static constexpr std::uint32_t kNone = 0;  // entries hold the rectangle's index plus one

  // The entry of a cell given relative to the box (which it lies in).
  std::uint32_t first_in_box(std::int64_t col, std::int64_t row) const;

  struct Kept {
    Clipped cells;  // relative to the box
    std::uint32_t entry;
  };

  // The cell box that every clipped rectangle lies in (empty when none has a cell on the map).
  std::int64_t left_ = 0;
  std::int64_t top_ = 0;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::vector<std::uint32_t> first_;  // by (row - top) * width + (col - left); empty when `kept_` answers
  std::vector<Kept> kept_;             // the few rectangles with cells on the map, in priority order
};

// The cover of rectangles of one area over that area's map; an area without a map has no cells, so
// nothing is covered there.
FirstCover area_cover(const GameWorld& world, std::string_view area, std::span<const PlotRect> rects);

}  // namespace ormela::world
