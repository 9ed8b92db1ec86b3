#include "world/sharded_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "world/ecs.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {
namespace sharded_map_test {

using Ids = ShardedMap<std::string, std::uint32_t, StringHash, std::equal_to<>>;

// Everything the map holds, walked through its iterators, as an ordered map.
template <class Map>
auto walked(const Map& map) {
  std::map<std::remove_const_t<typename Map::value_type::first_type>, typename Map::value_type::second_type> out;
  std::size_t steps = 0;
  for (const auto& [key, value] : map) {
    out.emplace(key, value);
    ++steps;
  }
  EXPECT_EQ(steps, map.size()) << "every entry is walked once";
  return out;
}

// Random insertions, overwrites and erasures answer exactly as an ordinary map: lookups (by
// string and by string_view), sizes, and the walk over every entry.
TEST(ShardedMapTest, AnswersAsOneMap) {
  Ids map;
  std::map<std::string, std::uint32_t> plain;
  std::mt19937 rng(1213);
  std::uniform_int_distribution<int> key(0, 3000);
  std::uniform_int_distribution<int> action(0, 3);
  for (std::uint32_t step = 0; step < 20000; ++step) {
    const std::string k = "entity-" + std::to_string(key(rng));
    if (action(rng) == 0) {
      if (auto it = map.find(std::string_view(k)); it != map.end()) map.erase(it);
      plain.erase(k);
    } else {
      const auto [it, added] = map.insert_or_assign(k, step);
      EXPECT_EQ(added, plain.insert_or_assign(k, step).second);
      EXPECT_EQ(it->first, k);
      EXPECT_EQ(it->second, step);
    }
    ASSERT_EQ(map.size(), plain.size());
  }
  for (int k = 0; k <= 3000; ++k) {
    const std::string name = "entity-" + std::to_string(k);
    const auto expected = plain.find(name);
    ASSERT_EQ(map.contains(name), expected != plain.end()) << name;
    if (expected != plain.end()) {
      EXPECT_EQ(map.at(std::string_view(name)), expected->second);
    }
  }
  EXPECT_EQ(walked(map), plain);
  EXPECT_THROW((void)map.at(std::string("missing")), std::out_of_range);
}

// A map keyed by entity handles equals its copy until one entry differs, and clearing leaves
// nothing to walk or find.
TEST(ShardedMapTest, CopiesCompareEqualUntilAnEntryDiffers) {
  ShardedMap<Entity, std::string> map;
  for (std::uint32_t i = 0; i < 4000; ++i) map.insert_or_assign(Entity{i, 1}, "id" + std::to_string(i));
  ShardedMap<Entity, std::string> copy = map;
  EXPECT_EQ(copy, map);
  std::size_t walked_entries = 0;
  for (const auto& [entity, id] : copy) {
    EXPECT_EQ(id, "id" + std::to_string(entity.index));
    ++walked_entries;
  }
  EXPECT_EQ(walked_entries, 4000u);
  copy.insert_or_assign(Entity{7, 1}, std::string("other"));
  EXPECT_NE(copy, map);
  copy.erase(copy.find(Entity{7, 1}));
  EXPECT_NE(copy, map);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(map.find(Entity{1, 1}), map.end());
}

}  // namespace sharded_map_test
}  // namespace ormela::world
