#include "world/id_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace ormela::world {
namespace id_index_test {

// The entity filed under `hash` that is exactly `entity`, as a caller checking an id would.
std::optional<Entity> find_exact(const IdIndex& index, std::uint64_t hash, Entity entity) {
  return index.find(hash, [&](Entity candidate) { return candidate == entity; });
}

TEST(IdIndexTest, EntriesSharingAHomeOrAHashAreFoundAfterRemovalsAcrossTheTableEnd) {
  // A fresh shard has 16 slots and a probe starts at the hash's low bits: 15, 31 (twice) and 47 all
  // start at the last slot, so all but the first wrap round to the front, where hash 0 (filed like
  // any other) starts too.
  IdIndex index;
  const std::vector<std::pair<std::uint64_t, Entity>> filed = {
      {15, {1, 0}}, {31, {2, 0}}, {47, {3, 0}}, {0, {4, 0}}, {31, {5, 1}},  // 31 twice: two ids, one hash
  };
  for (const auto& [hash, entity] : filed) index.insert(hash, entity);
  ASSERT_EQ(index.size(), filed.size());
  struct Step {
    std::uint64_t hash;
    Entity entity;
    std::size_t left;
  };
  const Step steps[] = {
      {15, {1, 0}, 4},  // the first of a run that wraps: the rest move back
      {31, {9, 9}, 4},  // not filed: nothing changes
      {31, {5, 1}, 3},  // the second entity of a shared hash
      {0, {4, 0}, 2},
      {47, {3, 0}, 1},
      {31, {2, 0}, 0},
  };
  std::set<std::pair<std::uint64_t, Entity>> present(filed.begin(), filed.end());
  for (const Step& s : steps) {
    index.erase(s.hash, s.entity);
    present.erase({s.hash, s.entity});
    ASSERT_EQ(index.size(), s.left);
    for (const auto& [hash, entity] : filed) {
      const std::optional<Entity> want = present.contains({hash, entity}) ? std::optional(entity) : std::nullopt;
      EXPECT_EQ(find_exact(index, hash, entity), want) << "hash " << hash << " after erasing " << s.hash;
    }
  }
}

TEST(IdIndexTest, TheFirstAcceptedEntityUnderAHashIsTheAnswer) {
  IdIndex index;
  index.insert(7, {1, 0});
  index.insert(7, {2, 0});
  EXPECT_EQ(index.find(7, [](Entity e) { return e.index == 2; }), (Entity{2, 0}));
  EXPECT_EQ(index.find(7, [](Entity) { return false; }), std::nullopt);
  EXPECT_EQ(index.find(8, [](Entity) { return true; }), std::nullopt);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(7, [](Entity) { return true; }), std::nullopt);
}

TEST(IdIndexTest, AgreesWithAPlainSetThroughGrowthAndRemovals) {
  // Few distinct hashes in few shards, so runs are long, hashes are shared and tables grow; checked
  // against an ordered set along the way and while everything leaves in shuffled order.
  IdIndex index;
  std::set<std::pair<std::uint64_t, Entity>> expected;
  std::mt19937_64 random(77);
  const auto random_hash = [&] { return (random() % 3) << 58 | (random() % 300); };
  std::vector<std::pair<std::uint64_t, Entity>> all;
  for (std::uint32_t slot = 0; slot < 1500; ++slot) all.push_back({random_hash(), Entity{slot, 0}});
  const auto check = [&] {
    ASSERT_EQ(index.size(), expected.size());
    for (const auto& [hash, entity] : all) {
      const bool filed = expected.contains({hash, entity});
      ASSERT_EQ(find_exact(index, hash, entity).has_value(), filed) << hash << " " << entity.index;
    }
  };
  for (int step = 0; step < 20'000; ++step) {
    const auto& entry = all[random() % all.size()];
    if (expected.insert(entry).second) {
      index.insert(entry.first, entry.second);
    } else {
      index.erase(entry.first, entry.second);
      expected.erase(entry);
    }
    if (step % 4'000 == 0) check();
  }
  check();
  std::vector<std::pair<std::uint64_t, Entity>> order(expected.begin(), expected.end());
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t i = 0; i < order.size(); ++i) {
    index.erase(order[i].first, order[i].second);
    expected.erase(order[i]);
    if (i % 200 == 0) check();
  }
  check();
}

}  // namespace id_index_test
}  // namespace ormela::world
