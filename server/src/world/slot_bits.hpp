#pragma once

// One bit per entity slot, for a yes-or-no that a hot loop asks of every entity it meets (every
// pawn's step, every mark): reading a bit from a dense array costs far less than reading the
// slot's whole record. Slots past the end read as no; the array grows as slots are set.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/ecs.hpp"

namespace ormela::world {

class SlotBits {
 public:
  bool test(Entity entity) const {
    const std::size_t word = entity.index / kBitsPerWord;
    return word < words_.size() && ((words_[word] >> (entity.index % kBitsPerWord)) & 1U) != 0;
  }

  void set(Entity entity, bool on) {
    const std::size_t word = entity.index / kBitsPerWord;
    const std::uint64_t bit = std::uint64_t{1} << (entity.index % kBitsPerWord);
    if (!on) {
      if (word < words_.size()) words_[word] &= ~bit;
      return;
    }
    if (word >= words_.size()) words_.resize(word + 1, 0);
    words_[word] |= bit;
  }

  void clear() { words_.clear(); }

 private:
  static constexpr std::size_t kBitsPerWord = 64;
  std::vector<std::uint64_t> words_;
};

}  // namespace ormela::world
