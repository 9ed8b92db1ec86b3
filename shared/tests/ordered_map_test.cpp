#include "ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace ordered_map_test
}  // namespace ormela
