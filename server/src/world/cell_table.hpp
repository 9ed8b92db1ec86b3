#pragma once

// The occupied cells of one area: per cell, the entities on it in store order and how many of them
// count in its occupancy. A cell is in the table while at least one entity is on it.
//
// The table is one flat array probed linearly from the cell's hash, so finding a cell reads one
// stretch of memory instead of a bucket list and a node elsewhere on the heap, and a cell with at
// most `kInlineEntities` entities (nearly all of them) keeps them in its own slot. Every step of
// every pawn looks cells up here, which is why this is not a node-based map.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "world/ecs.hpp"

namespace ormela::world {

class CellTable {
 public:
  // Entities a cell keeps in its own slot; more than this move to a list of their own.
  static constexpr std::size_t kInlineEntities = 3;

  // The entities on the cell, in store order; empty for a cell nobody is on.
  std::span<const Entity> entities(std::uint64_t cell) const;
  // The number of counted entities on the cell.
  std::uint32_t counted(std::uint64_t cell) const;
  // Files the entity on the cell in store order; a counted entity adds one to the occupancy.
  void add(std::uint64_t cell, Entity entity, bool counted);
  // Takes the entity off the cell (nothing when it is not there); the cell leaves the table with
  // its last entity.
  void remove(std::uint64_t cell, Entity entity, bool counted);
  // The number of occupied cells.
  std::size_t size() const { return occupied_; }

 private:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  static constexpr std::size_t kMinCapacity = 16;

  struct Slot {
    std::uint64_t cell = 0;
    std::uint32_t counted = 0;
    std::uint32_t size = 0;  // 0: the slot is free
    Entity inline_entities[kInlineEntities];
    std::vector<Entity> spilled;  // every entity of the cell while it holds more than fit inline

    std::span<const Entity> list() const {
      return spilled.empty() ? std::span<const Entity>(inline_entities, size) : std::span<const Entity>(spilled);
    }
  };
  static_assert(sizeof(Slot) == 64, "a slot fills one cache line's worth of bytes");

  std::size_t home(std::uint64_t cell) const;
  std::size_t find(std::uint64_t cell) const;
  // The slot of the cell, claimed (free and keyed) when the cell had none.
  Slot& claim(std::uint64_t cell);
  // Empties slot `at` and moves the cells probed past it back, so no probe meets a gap early.
  void release(std::size_t at);
  void grow();

  std::vector<Slot> slots_;  // power-of-two length, or empty
  std::size_t occupied_ = 0;
  unsigned shift_ = 64;  // 64 - log2(slots_.size())
};

}  // namespace ormela::world
