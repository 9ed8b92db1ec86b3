#pragma once

// The entities' ids by hash, in flat tables: finding an entity by its id reads one slot of a table
// and then the id text kept by the entity's store slot, where a node-based map reads a bucket, a
// node and the key's own heap memory. The table keeps only hashes; the caller says whether an
// entity found under a hash really has the id asked for (two ids can share a hash).
//
// The entries are split over `kShards` tables by the hash's top bits, so a table that grows copies
// a small share of them (a single table of a hundred thousand ids would stall the tick on each
// doubling, most of it in first touches of the new memory).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "world/ecs.hpp"

namespace ormela::world {

class IdIndex {
 public:
  static constexpr std::size_t kShardBits = 6;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  // The hash an id is filed under.
  static std::uint64_t hash(std::string_view id);

  // Files the entity under the hash. The same entity is not filed twice under one hash.
  void insert(std::uint64_t hash, Entity entity);
  // Takes the entity off the hash (nothing when it is not filed there).
  void erase(std::uint64_t hash, Entity entity);
  // The first entity filed under the hash that `has_id` accepts.
  template <class HasId>
  std::optional<Entity> find(std::uint64_t hash, HasId&& has_id) const {
    const Shard& shard = shards_[shard_of(hash)];
    if (shard.slots.empty()) return std::nullopt;
    const std::uint64_t key = key_of(hash);
    const std::size_t mask = shard.slots.size() - 1;
    for (std::size_t i = home(shard, key);; i = (i + 1) & mask) {
      const Slot& slot = shard.slots[i];
      if (slot.key == kFree) return std::nullopt;
      if (slot.key == key && has_id(slot.entity)) return slot.entity;
    }
  }
  void clear();
  // Room for `count` entries spread evenly over the shards, so that filing them grows no shard.
  void reserve(std::size_t count);
  // The number of entries.
  std::size_t size() const;

 private:
  static constexpr std::uint64_t kFree = 0;
  static constexpr std::size_t kMinCapacity = 16;

  struct Slot {
    std::uint64_t key = kFree;
    Entity entity;
  };
  struct Shard {
    std::vector<Slot> slots;  // power-of-two length, or empty
    std::size_t used = 0;
  };

  static std::size_t shard_of(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - kShardBits)); }
  // The key kept for a hash: the hash itself, moved off the value that marks a free slot.
  static std::uint64_t key_of(std::uint64_t hash) { return hash == kFree ? kFree + 1 : hash; }
  // Where a probe for the key starts: the key's low bits (the shard was chosen by its high bits).
  static std::size_t home(const Shard& shard, std::uint64_t key) {
    return static_cast<std::size_t>(key) & (shard.slots.size() - 1);
  }
  static void grow(Shard& shard);
  // Refiles the shard's entries in a table of `capacity` slots (a power of two that holds them).
  static void rehash(Shard& shard, std::size_t capacity);
  // Puts the entry into the first free slot from its key's home (the shard has a free slot).
  static void place(Shard& shard, const Slot& slot);

  std::array<Shard, kShards> shards_;
};

}  // namespace ormela::world
