#include "world/cell_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "world/cells.hpp"

namespace ormela::world {
namespace cell_table_test {

std::vector<Entity> as_vector(std::span<const Entity> list) { return {list.begin(), list.end()}; }

TEST(CellTableTest, ACellKeepsItsEntitiesInStoreOrderAcrossTheInlineLimit) {
  // Filed out of order, past the slot's own room and back below it, counted and not.
  CellTable table;
  const std::uint64_t cell = pack_cell(3, -4);
  const std::vector<Entity> filed = {{9, 0}, {2, 1}, {5, 0}, {7, 2}, {1, 0}};
  for (std::size_t i = 0; i < filed.size(); ++i) table.add(cell, filed[i], i % 2 == 0);
  EXPECT_EQ(as_vector(table.entities(cell)), (std::vector<Entity>{{1, 0}, {2, 1}, {5, 0}, {7, 2}, {9, 0}}));
  EXPECT_EQ(table.counted(cell), 3u);

  struct Step {
    Entity entity;
    bool counted;
    std::vector<Entity> left;
    std::uint32_t counted_left;
  };
  const Step steps[] = {
      {{5, 0}, true, {{1, 0}, {2, 1}, {7, 2}, {9, 0}}, 2},  // out of the spilled list
      {{4, 0}, true, {{1, 0}, {2, 1}, {7, 2}, {9, 0}}, 2},  // not on the cell: nothing changes
      {{7, 2}, false, {{1, 0}, {2, 1}, {9, 0}}, 2},         // back to the slot's own room
      {{1, 0}, true, {{2, 1}, {9, 0}}, 1},
      {{9, 0}, true, {{2, 1}}, 0},
      {{2, 1}, false, {}, 0},  // the last one: the cell leaves the table
  };
  for (const Step& s : steps) {
    table.remove(cell, s.entity, s.counted);
    EXPECT_EQ(as_vector(table.entities(cell)), s.left) << "after removing slot " << s.entity.index;
    EXPECT_EQ(table.counted(cell), s.counted_left) << "after removing slot " << s.entity.index;
  }
  EXPECT_EQ(table.size(), 0u);
  table.remove(cell, Entity{2, 1}, true);  // a cell nobody is on
  EXPECT_EQ(table.size(), 0u);
}

TEST(CellTableTest, AgreesWithAPlainMapThroughManyStepsGrowthAndRemovals) {
  // Random entities step between the cells of a small block (many collisions and long probe runs
  // in a table that grows and empties), checked against an ordered map along the way.
  CellTable table;
  std::map<std::uint64_t, std::vector<Entity>> expected;
  std::vector<std::uint64_t> at(400);
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int32_t> coord(-20, 20);
  const auto random_cell = [&] { return pack_cell(coord(random), coord(random)); };
  const auto file = [&](std::uint32_t slot, std::uint64_t cell) {
    table.add(cell, Entity{slot, 0}, true);
    auto& list = expected[cell];
    list.insert(std::upper_bound(list.begin(), list.end(), Entity{slot, 0}), Entity{slot, 0});
  };
  const auto unfile = [&](std::uint32_t slot) {
    table.remove(at[slot], Entity{slot, 0}, true);
    auto& list = expected[at[slot]];
    std::erase(list, Entity{slot, 0});
    if (list.empty()) expected.erase(at[slot]);
  };
  const auto check = [&] {
    ASSERT_EQ(table.size(), expected.size());
    for (std::int32_t x = -21; x <= 21; ++x) {
      for (std::int32_t y = -21; y <= 21; ++y) {
        const std::uint64_t cell = pack_cell(x, y);
        const auto it = expected.find(cell);
        const std::vector<Entity> want = it == expected.end() ? std::vector<Entity>{} : it->second;
        ASSERT_EQ(as_vector(table.entities(cell)), want) << x << "," << y;
        ASSERT_EQ(table.counted(cell), want.size()) << x << "," << y;
      }
    }
  };
  for (std::uint32_t slot = 0; slot < at.size(); ++slot) file(slot, at[slot] = random_cell());
  for (int step = 0; step < 20'000; ++step) {
    const auto slot = static_cast<std::uint32_t>(random() % at.size());
    unfile(slot);
    file(slot, at[slot] = random_cell());
    if (step % 5'000 == 0) check();
  }
  check();
  // Every entity leaves, in a shuffled order: the table empties and stays consistent on the way.
  std::vector<std::uint32_t> order(at.size());
  for (std::uint32_t slot = 0; slot < order.size(); ++slot) order[slot] = slot;
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t i = 0; i < order.size(); ++i) {
    unfile(order[i]);
    if (i % 100 == 0) check();
  }
  check();
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace cell_table_test
}  // namespace ormela::world
