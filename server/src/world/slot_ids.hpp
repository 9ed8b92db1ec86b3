#pragma once

// The entities' registered ids kept by store slot, beside the world's id maps: reading an entity's
// id by its handle is an index into one array instead of a hash lookup and a hop to the string's
// own memory. Ids up to `kSlotIdChars` long (every generated id) are held in place; a longer one is
// only marked, and its reader asks the id map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "world/ecs.hpp"
#include "world/slot_table.hpp"

namespace ormela::world {

inline constexpr std::size_t kSlotIdChars = 42;

class SlotIds {
 public:
  // What the table knows of a handle's id.
  enum class Known : std::uint8_t { none, held, elsewhere };
  struct Lookup {
    Known known = Known::elsewhere;
    std::string_view id;  // when held
  };

  // Whether an id is short enough to be held in place (longer ones are only marked).
  static constexpr bool holds(std::string_view id) { return id.size() <= kSlotIdChars; }

  // Files `id` as the id of the handle's slot, for this generation.
  void set(Entity entity, std::string_view id);
  // The handle's slot has no id (when the slot belongs to this generation).
  void erase(Entity entity);
  void clear() { slots_.clear(); }

  // Held: the id in place; none: the handle has no id; elsewhere: ask the id map (a long id, or a
  // handle whose slot the table has no record for).
  Lookup find(Entity entity) const {
    if (entity.index < slots_.size()) {
      const Slot& slot = slots_[entity.index];
      if (slot.generation == entity.generation) {
        if (slot.length <= kSlotIdChars) return {Known::held, std::string_view(slot.text.data(), slot.length)};
        if (slot.length == kNoId) return {Known::none, {}};
      }
    }
    return {};
  }

 private:
  static constexpr std::uint8_t kLongId = kSlotIdChars + 1;
  static constexpr std::uint8_t kNoId = kSlotIdChars + 2;

  struct Slot {
    std::uint32_t generation = 0;
    std::uint8_t length = kNoId;  // the id's length, kLongId or kNoId
    std::array<char, kSlotIdChars + 1> text{};
  };
  static_assert(sizeof(Slot) == 48, "one slot's id fills 48 bytes");

  SlotTable<Slot> slots_;
};

}  // namespace ormela::world
