#include "world/cell_blocks.hpp"

#include <algorithm>

namespace ormela::world {

void CellBlocks::add(Entity entity, std::int32_t x, std::int32_t y) {
  const std::int64_t bx = block_of(x);
  const std::int64_t by = block_of(y);
  if (blocks_.empty()) {
    min_x_ = max_x_ = bx;
    min_y_ = max_y_ = by;
  } else {
    min_x_ = std::min(min_x_, bx);
    max_x_ = std::max(max_x_, bx);
    min_y_ = std::min(min_y_, by);
    max_y_ = std::max(max_y_, by);
  }
  std::vector<Entity>& members = blocks_[key(bx, by)];
  members.insert(std::lower_bound(members.begin(), members.end(), entity, store_order), entity);
  ++size_;
}

void CellBlocks::remove(Entity entity, std::int32_t x, std::int32_t y) {
  const auto it = blocks_.find(key(block_of(x), block_of(y)));
  if (it == blocks_.end()) return;
  std::vector<Entity>& members = it->second;
  const auto at = std::lower_bound(members.begin(), members.end(), entity, store_order);
  if (at == members.end() || *at != entity) return;
  members.erase(at);
  --size_;
  // An empty block keeps its place: blocks come and go with items, and the span never shrinks.
}

std::int64_t CellBlocks::last_ring(std::int32_t x, std::int32_t y) const {
  if (size_ == 0 && blocks_.empty()) return -1;
  const std::int64_t bx = block_of(x);
  const std::int64_t by = block_of(y);
  return std::max({bx - min_x_, max_x_ - bx, by - min_y_, max_y_ - by, std::int64_t{0}});
}

std::uint64_t CellBlocks::span_blocks() const {
  if (blocks_.empty()) return 0;
  return static_cast<std::uint64_t>(max_x_ - min_x_ + 1) * static_cast<std::uint64_t>(max_y_ - min_y_ + 1);
}

std::uint64_t CellBlocks::ring_distance_sq(std::int64_t ring) {
  if (ring <= 0) return 0;
  // A cell of such a block lies at least (ring - 1) whole blocks and one cell away on one axis.
  const auto apart = static_cast<std::uint64_t>((ring - 1) * kSide + 1);
  return apart * apart;
}

}  // namespace ormela::world
