/*
 * Keeps an open-addressed hash table from packed cells to the entities on them, where a slot of
 * size 0 is free. Adding claims a slot, growing the table beforehand when it is too full; lookups
 * and removals share one probe that ends at a match or a free slot. Because probes stop at free
 * slots, taking a cell's last entity away also closes the gap it leaves.
 */
#include "world/cell_table.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "world/linear_probe.hpp"

namespace ormela::world {
namespace {

// Fibonacci hashing: spreads packed cells, whose halves are small neighbouring numbers, over the
// whole table.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;

}  // namespace

// The top bits of the product are the index: with 16 slots shift_ is 60 and the result is 0 to 15.
// An empty table has shift_ 64, too wide for a 64-bit value, so callers make sure there are slots
// first.
std::size_t CellTable::home(std::uint64_t cell) const {
  return static_cast<std::size_t>((cell * kHashMultiplier) >> shift_);
}

std::size_t CellTable::find(std::uint64_t cell) const {
  if (slots_.empty()) return kNotFound;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home(cell);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.size == 0) return kNotFound;
    if (slot.cell == cell) return i;
  }
}

std::span<const Entity> CellTable::entities(std::uint64_t cell) const {
  const std::size_t at = find(cell);
  return at == kNotFound ? std::span<const Entity>() : slots_[at].list();
}

std::uint32_t CellTable::counted(std::uint64_t cell) const {
  const std::size_t at = find(cell);
  return at == kNotFound ? 0 : slots_[at].counted;
}

// A newly claimed slot still has size 0 and reads as free although occupied_ counts it, so the
// caller must raise size before the next probe. With 16 slots, claiming with 12 in use doubles the
// table, as 13 * 4 exceeds 48.
CellTable::Slot& CellTable::claim(std::uint64_t cell) {
  // At most three slots in four in use, so a probe ends soon at a free slot.
  if ((occupied_ + 1) * 4 > slots_.size() * 3) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = home(cell);
  while (slots_[i].size != 0) {
    if (slots_[i].cell == cell) return slots_[i];
    i = (i + 1) & mask;
  }
  Slot& slot = slots_[i];
  slot.cell = cell;
  slot.counted = 0;
  ++occupied_;
  return slot;
}

void CellTable::grow() {
  std::vector<Slot> old = std::exchange(slots_, {});
  const std::size_t capacity = old.empty() ? kMinCapacity : old.size() * 2;
  slots_.resize(capacity);
  // home() reads shift_, so it must match the new capacity before any slot is placed again.
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  const std::size_t mask = capacity - 1;
  for (Slot& slot : old) {
    if (slot.size == 0) continue;
    std::size_t i = home(slot.cell);
    while (slots_[i].size != 0) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }
}

void CellTable::add(std::uint64_t cell, Entity entity, bool counted) {
  Slot& slot = claim(cell);
  // The fourth entity moves the three inline ones to the list, so the inline branch below has room
  // to shift by one.
  if (slot.spilled.empty() && slot.size == kInlineEntities) {
    slot.spilled.assign(slot.inline_entities, slot.inline_entities + kInlineEntities);
  }
  if (!slot.spilled.empty()) {
    slot.spilled.insert(std::lower_bound(slot.spilled.begin(), slot.spilled.end(), entity, store_order), entity);
  } else {
    Entity* const begin = slot.inline_entities;
    Entity* const at = std::lower_bound(begin, begin + slot.size, entity, store_order);
    std::move_backward(at, begin + slot.size, begin + slot.size + 1);
    *at = entity;
  }
  ++slot.size;
  if (counted) ++slot.counted;
}

void CellTable::remove(std::uint64_t cell, Entity entity, bool counted) {
  const std::size_t at = find(cell);
  if (at == kNotFound) return;
  Slot& slot = slots_[at];
  std::size_t removed = 0;
  if (!slot.spilled.empty()) {
    removed = std::erase(slot.spilled, entity);
  } else {
    Entity* const begin = slot.inline_entities;
    Entity* const end = std::remove(begin, begin + slot.size, entity);
    removed = static_cast<std::size_t>(begin + slot.size - end);
  }
  if (removed == 0) return;  // not on this cell
  slot.size -= static_cast<std::uint32_t>(removed);
  if (counted && slot.counted > 0) --slot.counted;
  if (slot.size == 0) {
    release(at);
  } else if (!slot.spilled.empty() && slot.size <= kInlineEntities) {
    // Back at three or fewer, the emptied list makes list() read the inline copies again.
    std::copy(slot.spilled.begin(), slot.spilled.end(), slot.inline_entities);
    slot.spilled.clear();
  }
}

void CellTable::release(std::size_t at) {
  const std::size_t mask = slots_.size() - 1;
  const auto free_slot = [](Slot& slot) {
    slot.size = 0;
    slot.counted = 0;
    slot.spilled.clear();
  };
  free_slot(slots_[at]);
  --occupied_;
  std::size_t gap = at;
  // Say two cells with home 5 sit in slots 5 and 6: with slot 5 freed, a probe for the second
  // would stop there, so it moves back and slot 6 becomes the gap.
  for (std::size_t i = (at + 1) & mask; slots_[i].size != 0; i = (i + 1) & mask) {
    if (stays_past_gap(gap, i, home(slots_[i].cell))) continue;
    slots_[gap] = std::move(slots_[i]);
    free_slot(slots_[i]);
    gap = i;
  }
}

}  // namespace ormela::world
