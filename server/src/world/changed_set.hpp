#pragma once

// The entities marked changed since the last broadcast. A set of handles kept as one mark per
// store slot: marking an entity allocates nothing once its slot was seen, the marks are walked in
// store order (so the entities' components are read front to back), and clearing costs what the
// set holds.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/ecs.hpp"
#include "world/slot_table.hpp"

namespace ormela::world {

class ChangedSet {
 public:
  // Adds the handle; answers whether it was new.
  bool insert(Entity e);
  bool contains(Entity e) const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Empties the set, keeping its room.
  void clear();

  // Calls fn(Entity) for every handle in the set: by ascending slot, then the handles that shared
  // a slot with a newer one (a slot reused while both were marked), in the order they were marked.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (std::size_t s = 0; s < summary_.size(); ++s) {
      std::uint64_t used = summary_[s];
      while (used != 0) {
        const std::size_t w = s * kBits + static_cast<std::size_t>(std::countr_zero(used));
        used &= used - 1;
        std::uint64_t word = bits_[w];
        while (word != 0) {
          const auto slot = static_cast<std::uint32_t>(w * kBits + static_cast<std::size_t>(std::countr_zero(word)));
          word &= word - 1;
          fn(Entity{slot, generations_[slot]});
        }
      }
    }
    for (const Entity e : displaced_) fn(e);
  }

  // Equal when both hold the same handles.
  friend bool operator==(const ChangedSet& a, const ChangedSet& b);

 private:
  static constexpr std::size_t kBits = 64;

  bool marked(std::uint32_t slot) const {
    return slot / kBits < bits_.size() && ((bits_[slot / kBits] >> (slot % kBits)) & 1u) != 0;
  }

  std::vector<std::uint64_t> bits_;         // one bit per slot: the slot holds a marked handle
  std::vector<std::uint64_t> summary_;      // one bit per word of bits_: the word is not zero
  SlotTable<std::uint32_t> generations_;    // by slot: the newest generation marked there
  std::vector<Entity> displaced_;           // older handles of a slot that holds a newer mark
  std::size_t size_ = 0;
};

}  // namespace ormela::world
