/*
 * Gives entities their slots and rows and takes them back on despawn, reusing the last freed slot
 * and the lowest free row first.
 */
#include "world/ecs.hpp"

namespace ormela::world {

std::string to_string(Entity e) {
  return std::to_string(e.index) + "v" + std::to_string(e.generation);
}

Entity Ecs::allocate_slot() {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.alive = true;
  ++live_;
  return Entity{index, slot.generation};
}

std::uint32_t Ecs::acquire_row(std::uint32_t slot_index) {
  if (free_rows_.empty()) {
    // row_slots_ grows in step with next_row_, so the new entry lands at the new row's index.
    row_slots_.push_back(slot_index);
    return next_row_++;
  }
  std::pop_heap(free_rows_.begin(), free_rows_.end(), std::greater<>{});
  const std::uint32_t row = free_rows_.back();
  free_rows_.pop_back();
  row_slots_[row] = slot_index;
  return row;
}

void Ecs::release_row(Slot& slot) {
  free_rows_.push_back(slot.row);
  std::push_heap(free_rows_.begin(), free_rows_.end(), std::greater<>{});
  slot.row = detail::kNoRow;
}

void Ecs::despawn(Entity e) {
  guard_not_iterating();
  if (!contains(e)) return;
  if (observer_ != nullptr) {
    // While this guard lives, a spawn, insert, remove or despawn made by the observer throws.
    IterationGuard guard(*this);
    observer_->on_despawn(e);
  }
  Slot& slot = slots_[e.index];
  for (std::size_t w = 0; w < slot.mask.size(); ++w) {
    std::uint64_t word = slot.mask[w];
    while (word != 0) {
      const auto bit = static_cast<std::uint32_t>(std::countr_zero(word));
      word &= word - 1;
      // Row-stored pools find the component through slot.row, so the row is released only after
      // this loop.
      pools_[w * 64 + bit]->erase(e.index, slot.row);
    }
    slot.mask[w] = 0;
  }
  if (slot.row != detail::kNoRow) release_row(slot);
  slot.alive = false;
  // Handle 3v0 goes stale here, and the next entity in slot 3 is 3v1.
  ++slot.generation;
  --live_;
  free_.push_back(e.index);
}

}  // namespace ormela::world
