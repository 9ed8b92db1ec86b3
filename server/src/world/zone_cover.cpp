/*
 * Clips a priority-ordered list of rectangles to the map, takes the box around what is left, and
 * tells which rectangle comes first on a cell. The constructor does the work once and builds one
 * of two forms: a short list to test in turn, or an array with one entry per box cell. Lookups
 * shift map coordinates into the box, reject what lies outside and read the form that was built.
 * Entries count positions in the caller's list, so rectangles off the map still use up a number.
 */
#include "world/zone_cover.hpp"

#include <algorithm>
#include <limits>

#include "world/game_world.hpp"

namespace ormela::world {
namespace {

using Clipped = FirstCover::Clipped;

// Adds in 64 bits, so a large width cannot wrap the far edge. On a map 10 wide, x = -2 and w = 5
// give columns [0, 3); x = -5 and w = 3 give left 0 and right -2, which counts as empty.
Clipped clip(const PlotRect& rect, std::uint32_t map_width, std::uint32_t map_height) {
  const auto& [x, y, w, h] = rect;
  return Clipped{std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0),
                 std::min<std::int64_t>(std::int64_t{x} + w, map_width),
                 std::min<std::int64_t>(std::int64_t{y} + h, map_height)};
}

// Per row, the first column at or after a given one that no rectangle has painted yet, with the
// jumps shortened as they are followed: painting a rectangle costs its rows plus the cells it is
// the first to cover, however many rectangles cover them before it.
class UnpaintedColumns {
 public:
  // Each row has one spare column: entry `width` points to itself and is not painted, so a search
  // past the last free column stops there instead of running into the next row.
  UnpaintedColumns(std::int64_t width, std::int64_t height)
      : stride_(width + 1), next_(static_cast<std::size_t>(stride_ * height)) {
    for (std::int64_t row = 0; row < height; ++row) {
      for (std::int64_t col = 0; col <= width; ++col) next_[index(row, col)] = static_cast<std::uint32_t>(col);
    }
  }

  // With columns 2 to 4 painted one by one, find(row, 2) follows 3, 4 and 5, returns 5 and leaves
  // all three pointing at 5. A result equal to the width means no column is free.
  std::int64_t find(std::int64_t row, std::int64_t col) {
    std::int64_t at = col;
    while (next_[index(row, at)] != at) at = next_[index(row, at)];
    // Every column passed on the way now jumps straight to the answer.
    while (col != at) {
      const std::int64_t following = next_[index(row, col)];
      next_[index(row, col)] = static_cast<std::uint32_t>(at);
      col = following;
    }
    return at;
  }

  void paint(std::int64_t row, std::int64_t col) { next_[index(row, col)] = static_cast<std::uint32_t>(col + 1); }

 private:
  std::size_t index(std::int64_t row, std::int64_t col) const { return static_cast<std::size_t>(row * stride_ + col); }

  std::int64_t stride_;
  std::vector<std::uint32_t> next_;
};

}  // namespace

FirstCover::FirstCover(std::span<const PlotRect> rects, std::uint32_t map_width, std::uint32_t map_height) {
  std::vector<Clipped> clipped;
  clipped.reserve(rects.size());
  // Starts inverted, so the first rectangle with cells sets all four sides. If none has cells it
  // stays empty, and the zero sizes make each lookup answer none.
  Clipped box{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 0, 0};
  std::size_t on_map = 0;
  for (const PlotRect& rect : rects) {
    const Clipped c = clip(rect, map_width, map_height);
    clipped.push_back(c);
    if (c.empty()) continue;
    ++on_map;
    box = Clipped{std::min(box.left, c.left), std::min(box.top, c.top), std::max(box.right, c.right),
                  std::max(box.bottom, c.bottom)};
  }
  if (box.empty()) return;
  left_ = box.left;
  top_ = box.top;
  width_ = box.right - box.left;
  height_ = box.bottom - box.top;
  if (on_map <= kRectsTestedInTurn) {
    kept_.reserve(on_map);
    for (std::size_t i = 0; i < clipped.size(); ++i) {
      const Clipped& c = clipped[i];
      if (c.empty()) continue;
      kept_.push_back(Kept{Clipped{c.left - left_, c.top - top_, c.right - left_, c.bottom - top_},
                           static_cast<std::uint32_t>(i + 1)});
    }
    return;
  }
  first_.assign(static_cast<std::size_t>(width_ * height_), kNone);

  UnpaintedColumns unpainted(width_, height_);
  for (std::size_t i = 0; i < clipped.size(); ++i) {
    const Clipped& c = clipped[i];
    if (c.empty()) continue;
    const std::int64_t right = c.right - left_;
    for (std::int64_t row = c.top - top_; row < c.bottom - top_; ++row) {
      // Cells taken by an earlier rectangle are skipped, never overwritten, which is what keeps
      // the priority order.
      for (std::int64_t col = unpainted.find(row, c.left - left_); col < right; col = unpainted.find(row, col)) {
        first_[static_cast<std::size_t>(row * width_ + col)] = static_cast<std::uint32_t>(i + 1);
        unpainted.paint(row, col);
      }
    }
  }
}

FirstCover area_cover(const GameWorld& world, std::string_view area, std::span<const PlotRect> rects) {
  const Carte* map = world.cartographer.get_map(area);
  return FirstCover(rects, map != nullptr ? map->width : 0, map != nullptr ? map->height : 0);
}

std::optional<std::size_t> FirstCover::first_at(std::int64_t x, std::int64_t y) const {
  const std::int64_t col = x - left_;
  const std::int64_t row = y - top_;
  if (col < 0 || row < 0 || col >= width_ || row >= height_) return std::nullopt;
  const std::uint32_t entry = first_in_box(col, row);
  if (entry == kNone) return std::nullopt;
  return entry - 1;
}

std::uint32_t FirstCover::first_in_box(std::int64_t col, std::int64_t row) const {
  if (first_.empty()) {
    for (const Kept& kept : kept_) {
      const Clipped& c = kept.cells;
      if (col >= c.left && col < c.right && row >= c.top && row < c.bottom) return kept.entry;
    }
    return kNone;
  }
  return first_[static_cast<std::size_t>(row * width_ + col)];
}

}  // namespace ormela::world
