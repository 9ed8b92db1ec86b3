#include "world/id_index.hpp"

#include <functional>
#include <utility>

#include "world/linear_probe.hpp"

namespace ormela::world {

std::uint64_t IdIndex::hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

void IdIndex::insert(std::uint64_t hash, Entity entity) {
  Shard& shard = shards_[shard_of(hash)];
  // At most three slots in four in use, so a probe ends soon at a free slot.
  if ((shard.used + 1) * 4 > shard.slots.size() * 3) grow(shard);
  place(shard, Slot{key_of(hash), entity});
  ++shard.used;
}

void IdIndex::erase(std::uint64_t hash, Entity entity) {
  Shard& shard = shards_[shard_of(hash)];
  if (shard.slots.empty()) return;
  const std::uint64_t key = key_of(hash);
  const std::size_t mask = shard.slots.size() - 1;
  std::size_t gap = home(shard, key);
  while (shard.slots[gap].key != key || shard.slots[gap].entity != entity) {
    if (shard.slots[gap].key == kFree) return;  // not filed
    gap = (gap + 1) & mask;
  }
  shard.slots[gap] = Slot{};
  --shard.used;
  // Move back the entries probed past the freed slot, so that no probe stops early at the gap.
  for (std::size_t i = (gap + 1) & mask; shard.slots[i].key != kFree; i = (i + 1) & mask) {
    if (stays_past_gap(gap, i, home(shard, shard.slots[i].key))) continue;
    shard.slots[gap] = shard.slots[i];
    shard.slots[i] = Slot{};
    gap = i;
  }
}

void IdIndex::grow(Shard& shard) { rehash(shard, shard.slots.empty() ? kMinCapacity : shard.slots.size() * 2); }

void IdIndex::rehash(Shard& shard, std::size_t capacity) {
  std::vector<Slot> old = std::exchange(shard.slots, {});
  shard.slots.resize(capacity);
  for (const Slot& slot : old) {
    if (slot.key != kFree) place(shard, slot);
  }
}

void IdIndex::reserve(std::size_t count) {
  // Hashes spread the entries about evenly: a shard is given room for an eighth more than its
  // share, with at most three slots in four in use.
  constexpr std::size_t kShareMargin = 8;
  const std::size_t per_shard = count / kShards + count / (kShards * kShareMargin) + 1;
  std::size_t capacity = kMinCapacity;
  while (per_shard * 4 > capacity * 3) capacity *= 2;
  for (Shard& shard : shards_) {
    if (shard.slots.size() < capacity) rehash(shard, capacity);
  }
}

void IdIndex::place(Shard& shard, const Slot& slot) {
  const std::size_t mask = shard.slots.size() - 1;
  std::size_t i = home(shard, slot.key);
  while (shard.slots[i].key != kFree) i = (i + 1) & mask;
  shard.slots[i] = slot;
}

void IdIndex::clear() {
  for (Shard& shard : shards_) shard = Shard{};
}

std::size_t IdIndex::size() const {
  std::size_t total = 0;
  for (const Shard& shard : shards_) total += shard.used;
  return total;
}

}  // namespace ormela::world
