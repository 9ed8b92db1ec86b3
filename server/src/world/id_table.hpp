#pragma once

// The entities' string ids, held once. Each id is kept by its entity's store slot: ids up to
// `kSlotIdChars` long (every generated id) in place in the slot's entry, a longer one beside the
// table by slot. The way back, from an id to its entity, is a flat index of handles by the id's
// hash, checked against the text the slot holds. Reading an entity's id is one array index;
// finding an entity by its id hashes the id once and reads one index slot and one table entry.
//
// The table keeps one invariant: an id names at most one entity and an entity has at most one id.
// Giving an entity an id takes it from its older owner, and drops the entity's older id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/ecs.hpp"
#include "world/id_index.hpp"
#include "world/slot_table.hpp"

namespace ormela::world {

inline constexpr std::size_t kSlotIdChars = 42;

class IdTable {
 public:
  // Files `id` as the entity's id (the handle must name a live entity). The entity's older id is
  // dropped, and so is the id's older owner's hold on it: answers that older owner, if any.
  std::optional<Entity> assign(Entity entity, std::string_view id);
  // Drops the entity's id; nothing when it has none.
  void erase(Entity entity);
  // Empties the table.
  void clear();
  // Room for this many ids without growing the index.
  void reserve(std::size_t count) { index_.reserve(count); }

  // The entity's id; none when it has none (or the handle is stale). Valid until the id or the
  // entity changes.
  std::optional<std::string_view> find(Entity entity) const {
    if (entity.index >= slots_.size()) return std::nullopt;
    const Slot& slot = slots_[entity.index];
    if (slot.generation != entity.generation || slot.length == kNoId) return std::nullopt;
    if (slot.length == kLongId) return long_id(entity.index);
    return std::string_view(slot.text.data(), slot.length);
  }
  // The entity whose id this is, if any.
  std::optional<Entity> owner(std::string_view id) const { return owner(id, IdIndex::hash(id)); }

  // The number of entities with an id.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Calls fn(entity, id) for every entity with an id, in store order.
  template <class Fn>
  void each(Fn&& fn) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Entity entity{static_cast<std::uint32_t>(i), slots_[i].generation};
      if (const std::optional<std::string_view> id = find(entity)) fn(entity, *id);
    }
  }

  // Equal when both give the same ids to the same entities.
  friend bool operator==(const IdTable& a, const IdTable& b);

 private:
  static constexpr std::uint8_t kLongId = kSlotIdChars + 1;
  static constexpr std::uint8_t kNoId = kSlotIdChars + 2;

  struct Slot {
    std::uint32_t generation = 0;
    std::uint8_t length = kNoId;  // the id's length, kLongId or kNoId
    std::array<char, kSlotIdChars + 1> text{};
  };
  static_assert(sizeof(Slot) == 48, "one slot's id fills 48 bytes");

  std::optional<Entity> owner(std::string_view id, std::uint64_t hash) const;
  std::string_view long_id(std::uint32_t slot) const;
  void set_text(Entity entity, std::string_view id);
  void clear_text(Entity entity);

  SlotTable<Slot> slots_;
  std::unordered_map<std::uint32_t, std::string> long_ids_;  // by slot, ids longer than kSlotIdChars
  IdIndex index_;
  std::size_t count_ = 0;
};

}  // namespace ormela::world
