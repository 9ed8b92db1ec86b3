#pragma once

// The members of one search class in one area, by square blocks of cells, so that a search for
// the nearest member can look at the blocks around a cell ring by ring and stop once no block
// farther out can hold anything nearer than what it found: its cost follows what lies near the
// searcher, not what the area holds. Each block lists its members in store order.
//
// The candidate index keeps one per area for the classes searched by distance (food, leisure
// items, beds), from the same reports as its lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "world/ecs.hpp"

namespace ormela::world {

class CellBlocks {
 public:
  // Cells per block side.
  static constexpr std::int64_t kSide = 8;

  void add(Entity entity, std::int32_t x, std::int32_t y);
  void remove(Entity entity, std::int32_t x, std::int32_t y);
  std::size_t size() const { return size_; }

  // The block rings around the block of (x, y) that can hold members: 0 (the block itself) up to
  // this one.
  std::int64_t last_ring(std::int32_t x, std::int32_t y) const;
  // How many blocks lie within the span of the blocks ever used (an upper bound of a full walk).
  std::uint64_t span_blocks() const;
  // The smallest squared distance from a cell to any cell of a block `ring` rings away from the
  // cell's own block.
  static std::uint64_t ring_distance_sq(std::int64_t ring);

  // Calls visit(member) for the members of every block exactly `ring` rings away from the block of
  // (x, y) whose nearest cell lies at a squared distance from (x, y) that near(distance) accepts,
  // until visit answers false; answers false when it stopped that way.
  template <class Near, class Visit>
  bool visit_ring(std::int32_t x, std::int32_t y, std::int64_t ring, Near&& near, Visit&& visit) const {
    if (blocks_.empty()) return true;
    const std::int64_t bx = block_of(x);
    const std::int64_t by = block_of(y);
    const auto visit_block = [&](std::int64_t cx, std::int64_t cy) {
      if (cx < min_x_ || cx > max_x_ || cy < min_y_ || cy > max_y_) return true;
      if (!near(block_distance_sq(x, y, cx, cy))) return true;
      const auto it = blocks_.find(key(cx, cy));
      if (it == blocks_.end()) return true;
      for (const Entity e : it->second) {
        if (!visit(e)) return false;
      }
      return true;
    };
    if (ring == 0) return visit_block(bx, by);
    for (std::int64_t cx = std::max(bx - ring, min_x_); cx <= std::min(bx + ring, max_x_); ++cx) {
      if (!visit_block(cx, by - ring) || !visit_block(cx, by + ring)) return false;
    }
    for (std::int64_t cy = std::max(by - ring + 1, min_y_); cy <= std::min(by + ring - 1, max_y_); ++cy) {
      if (!visit_block(bx - ring, cy) || !visit_block(bx + ring, cy)) return false;
    }
    return true;
  }

 private:
  static std::int64_t block_of(std::int32_t coordinate) {
    return std::int64_t{coordinate} >= 0 ? std::int64_t{coordinate} / kSide : (std::int64_t{coordinate} - kSide + 1) / kSide;
  }
  // The squared distance from (x, y) to the nearest cell of the block (bx, by).
  static std::uint64_t block_distance_sq(std::int32_t x, std::int32_t y, std::int64_t bx, std::int64_t by) {
    const auto apart = [](std::int64_t c, std::int64_t b) {
      const std::int64_t first = b * kSide;
      const std::int64_t last = first + kSide - 1;
      return static_cast<std::uint64_t>(c < first ? first - c : (c > last ? c - last : 0));
    };
    const std::uint64_t dx = apart(x, bx);
    const std::uint64_t dy = apart(y, by);
    return dx * dx + dy * dy;
  }
  static std::uint64_t key(std::int64_t bx, std::int64_t by) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bx)) << 32) | static_cast<std::uint32_t>(by);
  }

  std::unordered_map<std::uint64_t, std::vector<Entity>> blocks_;
  // The span of the blocks ever used (it never shrinks).
  std::int64_t min_x_ = 0;
  std::int64_t max_x_ = -1;
  std::int64_t min_y_ = 0;
  std::int64_t max_y_ = -1;
  std::size_t size_ = 0;
};

}  // namespace ormela::world
