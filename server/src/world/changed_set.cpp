/*
 * Keeps marks in two levels of bits, so that clearing and walking skip empty stretches, and a
 * generation per slot that tells which handle the mark stands for. Further handles of a slot
 * already marked go to a side list that is searched linearly.
 */
#include "world/changed_set.hpp"

#include <algorithm>

namespace ormela::world {

bool ChangedSet::insert(Entity e) {
  const std::uint32_t slot = e.index;
  if (slot >= generations_.size()) {
    generations_.resize(std::size_t{slot} + 1);
    bits_.resize((generations_.size() + kBits - 1) / kBits);
    summary_.resize((bits_.size() + kBits - 1) / kBits);
  }
  std::uint64_t& word = bits_[slot / kBits];
  const std::uint64_t bit = std::uint64_t{1} << (slot % kBits);
  if ((word & bit) == 0) {
    word |= bit;
    // Slot 70 sets bit 6 of word 1 in bits_, and here bit 1 of summary word 0.
    summary_[slot / kBits / kBits] |= std::uint64_t{1} << (slot / kBits % kBits);
    generations_[slot] = e.generation;
    ++size_;
    return true;
  }
  std::uint32_t& generation = generations_[slot];
  if (generation == e.generation) return false;
  if (std::find(displaced_.begin(), displaced_.end(), e) != displaced_.end()) return false;
  // The slot keeps its newest handle (the only one that can still be alive), so the walk in slot
  // order visits every living entity in store order.
  if (e.generation > generation) {
    displaced_.push_back(Entity{slot, generation});
    generation = e.generation;
  } else {
    displaced_.push_back(e);
  }
  ++size_;
  return true;
}

bool ChangedSet::contains(Entity e) const {
  if (!marked(e.index)) return false;
  if (generations_[e.index] == e.generation) return true;
  return std::find(displaced_.begin(), displaced_.end(), e) != displaced_.end();
}

// generations_ keeps its old values: insert overwrites them while the slot's bit is clear, and
// contains asks for the bit first.
void ChangedSet::clear() {
  for (std::size_t s = 0; s < summary_.size(); ++s) {
    std::uint64_t used = summary_[s];
    while (used != 0) {
      bits_[s * kBits + static_cast<std::size_t>(std::countr_zero(used))] = 0;
      used &= used - 1;
    }
    summary_[s] = 0;
  }
  displaced_.clear();
  size_ = 0;
}

bool operator==(const ChangedSet& a, const ChangedSet& b) {
  if (a.size() != b.size()) return false;
  bool same = true;
  // With equal sizes and no handle held twice, looking in one direction is enough.
  a.for_each([&](Entity e) { same = same && b.contains(e); });
  return same;
}

}  // namespace ormela::world
