#include "world/spatial_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "world/area_ids.hpp"

namespace ormela::world {
namespace spatial_index_test {

std::vector<Entity> as_vector(std::span<const Entity> list) { return {list.begin(), list.end()}; }

TEST(AreaIdsTest, EachNameGetsOneSmallIdForGood) {
  AreaIds ids;
  EXPECT_FALSE(ids.find("map_ann").has_value());
  const AreaId ann = ids.intern("map_ann");
  const AreaId bob = ids.intern("map_bob");
  EXPECT_NE(ann, bob);
  EXPECT_EQ(ids.intern("map_ann"), ann);
  EXPECT_EQ(ids.find("map_bob"), bob);
  EXPECT_EQ(ids.name(bob), "map_bob");
  EXPECT_EQ(ids.size(), 2u);
}

TEST(SpatialIndexTest, ListsStayInStoreOrderWhateverTheOrderOfFiling) {
  SpatialIndex index;
  const AreaId a{0};
  const Entity e1{1, 0}, e2{2, 3}, e5{5, 0}, e7{7, 1};
  for (Entity e : {e7, e2, e5, e1}) index.insert(e, a, 1, 1, true);
  index.insert(Entity{9, 0}, a, 4, 4, false);
  EXPECT_EQ(as_vector(index.at_cell(a, 1, 1)), (std::vector<Entity>{e1, e2, e5, e7}));
  EXPECT_EQ(as_vector(index.in_area(a)), (std::vector<Entity>{e1, e2, e5, e7, Entity{9, 0}}));
  EXPECT_EQ(index.occupancy(a, 1, 1), 4u);
  EXPECT_EQ(index.occupancy(a, 4, 4), 0u);  // filed, not counted

  // A step within the area keeps the area's list and moves the cell's count.
  index.move_within(e2, a, 1, 1, 2, 1, true);
  EXPECT_EQ(as_vector(index.in_area(a)), (std::vector<Entity>{e1, e2, e5, e7, Entity{9, 0}}));
  EXPECT_EQ(index.occupancy(a, 1, 1), 3u);
  EXPECT_EQ(as_vector(index.at_cell(a, 2, 1)), (std::vector<Entity>{e2}));

  index.erase(e5, a, 1, 1, true);
  index.erase(e5, a, 1, 1, true);             // already gone: nothing changes
  index.erase(Entity{4, 0}, AreaId{6}, 0, 0, true);  // never filed, unknown area
  EXPECT_EQ(as_vector(index.at_cell(a, 1, 1)), (std::vector<Entity>{e1, e7}));
  EXPECT_EQ(index.occupancy(a, 1, 1), 2u);
  EXPECT_TRUE(index.in_area(AreaId{3}).empty());
}

TEST(SpatialIndexTest, ABlockAnswersItsEntitiesInStoreOrderBySmallOrLargeBlocks) {
  SpatialIndex index;
  const AreaId a{0};
  // Entities on a diagonal, filed in reverse store order, and a crowd on one far cell that makes
  // the area's list long enough for a small block to be visited cell by cell.
  for (std::uint32_t i = 10; i-- > 0;) {
    index.insert(Entity{i, 0}, a, static_cast<std::int32_t>(i), static_cast<std::int32_t>(i), true);
  }
  constexpr std::uint32_t kCrowdFirst = 100;
  constexpr std::uint32_t kCrowd = 300;
  std::vector<std::uint32_t> everyone = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (std::uint32_t slot = kCrowdFirst; slot < kCrowdFirst + kCrowd; ++slot) {
    index.insert(Entity{slot, 0}, a, 500, 500, true);
    everyone.push_back(slot);
  }
  struct Case {
    std::int64_t left, top, right, bottom;
    std::vector<std::uint32_t> slots;
  };
  const Case cases[] = {
      {2, 2, 4, 4, {2, 3, 4}},                                      // a few cells: visited cell by cell
      {0, 0, 30, 30, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},               // more cells: the area's list
      {-1'000'000, -1'000'000, 1'000'000, 1'000'000, everyone},     // the whole area
      {5, 0, 9, 4, {}},                                             // nothing on the block
      {4, 4, 3, 3, {}},                                             // an empty block
      {9, 9, INT64_MAX, INT64_MAX, std::vector<std::uint32_t>(everyone.begin() + 9, everyone.end())},  // bounds beyond 32 bits
  };
  for (const Case& c : cases) {
    std::vector<Entity> out = {Entity{7777, 0}};  // answers are appended to what the list holds
    index.in_rect(a, c.left, c.top, c.right, c.bottom, out);
    std::vector<Entity> expected = {Entity{7777, 0}};
    for (std::uint32_t slot : c.slots) expected.push_back(Entity{slot, 0});
    EXPECT_EQ(out, expected) << c.left << "," << c.top << " .. " << c.right << "," << c.bottom;
  }
}

}  // namespace spatial_index_test
}  // namespace ormela::world
