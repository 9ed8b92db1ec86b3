#include "ordered_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ormela {
namespace ordered_map_test {

std::vector<std::string> keys(const OrderedMap<std::string, int>& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

TEST(OrderedMap, KeepsInsertionOrderThroughReplaceEraseAndCopy) {
  OrderedMap<std::string, int> map;
  map.insert_or_assign("b", 1);
  map.insert_or_assign("a", 2);
  map.insert_or_assign("c", 3);
  map.insert_or_assign("b", 9);  // replaced where it stands
  map["d"] += 4;
  EXPECT_EQ(keys(map), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(*map.get("b"), 9);
  EXPECT_EQ(map.get("zz"), nullptr);

  EXPECT_TRUE(map.erase("a"));
  EXPECT_FALSE(map.erase("a"));
  EXPECT_EQ(keys(map), (std::vector<std::string>{"b", "c", "d"}));

  const OrderedMap<std::string, int> copy = map;
  EXPECT_EQ(keys(copy), keys(map));
  EXPECT_EQ(copy, map);
  map.insert_or_assign("e", 5);
  EXPECT_EQ(copy.size(), 3u);
}

TEST(OrderedMap, EntriesHeldInlineBehaveAsEntriesOnTheHeap) {
  // The same random steps on a map with room for three entries inline and on a plain one: they
  // hold the same entries in the same order after every step, across spilling to the heap,
  // erasing back below the inline room, clearing, copying and moving.
  using Inline = OrderedMap<std::string, int, 3>;
  using Plain = OrderedMap<std::string, int>;
  Inline in;
  Plain plain;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    // Keys long enough to live on the heap as strings too, so a lost move or copy shows.
    const std::string key = "work kind number " + std::to_string(next(8)) + " of a long list";
    const int value = static_cast<int>(next(100));
    switch (next(7)) {
      case 0:
      case 1:
        in.insert_or_assign(key, value);
        plain.insert_or_assign(key, value);
        break;
      case 2:
        in[key] += value;
        plain[key] += value;
        break;
      case 3:
        EXPECT_EQ(in.erase(key), plain.erase(key));
        break;
      case 4: {
        const Inline copy = in;  // a copy is equal and independent
        in = copy;
        EXPECT_EQ(copy, plain);
        break;
      }
      case 5: {
        Inline moved = std::move(in);
        EXPECT_TRUE(in.empty());  // a moved-from map is empty
        in = std::move(moved);
        break;
      }
      default:
        if (next(10) == 0) {
          in.clear();
          plain.clear();
        }
        break;
    }
    ASSERT_EQ(in.size(), plain.size()) << "step " << step;
    ASSERT_TRUE(in == plain) << "step " << step;
    ASSERT_TRUE(plain == in) << "step " << step;
    const int* got = in.get(key);
    const int* want = plain.get(key);
    ASSERT_EQ(got == nullptr, want == nullptr) << "step " << step;
    if (got != nullptr) {
      ASSERT_EQ(*got, *want) << "step " << step;
    }
  }

  const Plain source{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  for (std::size_t n = 0; n <= 4; ++n) {
    std::vector<std::pair<std::string, int>> entries(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(Inline::from_distinct(entries) == Plain::from_distinct(entries)) << n << " entries";
  }
}

}  // namespace ordered_map_test
}  // namespace ormela
