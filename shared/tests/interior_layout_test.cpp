/*
 * Tests the rules an interior map must meet: a grid of the stated size, a door on the outer edge
 * but not on a corner, walls only inside the outer ring, and all inner floor reachable from the
 * door. Small builders make a valid layout and spoil one copy at a time, and the validator answers
 * with the first broken rule's message or nothing. The last test looks at the walkability and
 * flood fill helpers directly.
 */
#include "interior_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormela {
namespace interior_layout_test {

// A layout from rows of '.' (floor) and '#' (wall), with its door.
InteriorLayout layout(const std::vector<std::string>& rows, std::uint32_t door_x, std::uint32_t door_y) {
  InteriorLayout l;
  for (const auto& row : rows) {
    std::vector<bool> cells;
    for (const char c : row) cells.push_back(c == '#');
    // Rows are the outer index, so a cell is read as walls[y][x], with y growing downwards.
    l.walls.push_back(cells);
  }
  l.door_x = door_x;
  l.door_y = door_y;
  return l;
}

// Takes its layout by value, so the caller's base stays unchanged and calls can be nested.
InteriorLayout with_door(InteriorLayout l, std::uint32_t x, std::uint32_t y) {
  l.door_x = x;
  l.door_y = y;
  return l;
}

InteriorLayout with_wall(InteriorLayout l, std::uint32_t x, std::uint32_t y) {
  // Unchecked indexing: x and y must lie inside the grid, unlike the door, which may be placed
  // outside it.
  l.walls[y][x] = true;
  return l;
}

TEST(InteriorLayout, DefaultLayout) {
  const InteriorLayout l = default_interior_layout(8, 10);
  EXPECT_EQ(l.walls, std::vector<std::vector<bool>>(10, std::vector<bool>(8, false)));
  // The default door is in the middle of the bottom row: 8 / 2 = 4 and 10 - 1 = 9.
  EXPECT_EQ(l.door_x, 4u);
  EXPECT_EQ(l.door_y, 9u);
  EXPECT_EQ(validate_interior_layout(l, 8, 10), std::nullopt);
  // For width 2 this column is the right-hand corner, so the default layout is itself rejected in
  // the table below.
  EXPECT_EQ(default_interior_layout(2, 5).door_x, 1u);
  // With no rows the door stays at 0 rather than wrapping round to a huge unsigned value.
  EXPECT_EQ(default_interior_layout(3, 0).door_y, 0u);
  EXPECT_TRUE(default_interior_layout(3, 0).walls.empty());
}

struct Case {
  const char* what;
  InteriorLayout layout;
  std::uint32_t width;
  std::uint32_t height;
  // Empty when the layout is accepted, otherwise the exact message.
  std::optional<std::string> result;
};

TEST(InteriorLayout, ChecksInOrder) {
  const InteriorLayout base = default_interior_layout(8, 10);
  InteriorLayout short_row = base;
  // Two rows are shortened to show that the upper one, row 2, is the one reported.
  short_row.walls[2].pop_back();
  short_row.walls[5].pop_back();
  InteriorLayout nine_rows = base;
  nine_rows.walls.pop_back();
  InteriorLayout cut = base;
  // Walls off columns 1 to 6 of row 4, the whole inner width, so rows 1 to 3 are cut off from the
  // door at the bottom. The ring offers no way round, as only its door cell is walkable.
  for (std::uint32_t x = 1; x <= 6; ++x) cut.walls[4][x] = true;
  const std::string corner = "interior door cannot be on a map corner";
  const std::string edge = "interior door must be on the outer edge of the interior map";
  const std::string perimeter = "walls cannot be placed on the outer perimeter (default walls)";
  // Several rows break two rules at once to fix the order of the checks: a wall on the door is
  // reported before the wall on a corner, and a wall on the ring before unreachable floor. A 3x3
  // map whose only inner cell is walled passes, since no floor is left to reach.
  const Case cases[] = {
      {"width 0", base, 0, 10, "interior dimensions must be positive"},
      {"height 0", InteriorLayout{}, 8, 0, "interior dimensions must be positive"},
      {"nine rows", nine_rows, 8, 10, "walls height 9 does not match interior height 10"},
      {"short rows", short_row, 8, 10, "walls row 2 width 7 does not match interior width 8"},
      {"door right of the map", with_door(base, 8, 9), 8, 10, "interior door out of bounds"},
      {"door below the map", with_door(base, 3, 10), 8, 10, "interior door out of bounds"},
      {"door top left", with_door(base, 0, 0), 8, 10, corner},
      {"door bottom right", with_door(base, 7, 9), 8, 10, corner},
      {"door inside", with_door(base, 3, 4), 8, 10, edge},
      {"door left edge", with_door(base, 0, 4), 8, 10, std::nullopt},
      {"door right edge", with_door(base, 7, 4), 8, 10, std::nullopt},
      {"door top edge", with_door(base, 3, 0), 8, 10, std::nullopt},
      {"door bottom edge", with_door(base, 3, 9), 8, 10, std::nullopt},
      {"wall on the door", with_wall(with_wall(base, 4, 9), 0, 0), 8, 10, "interior door cannot overlap a wall"},
      {"wall on a corner", with_wall(base, 0, 0), 8, 10, perimeter},
      {"wall on the bottom row", with_wall(base, 2, 9), 8, 10, perimeter},
      {"wall on the right column", with_wall(base, 7, 5), 8, 10, perimeter},
      {"inner wall", with_wall(base, 3, 3), 8, 10, std::nullopt},
      {"wall across a middle row", cut, 8, 10,
       "not all interior floor is reachable from the door (check walls)"},
      {"default of width 2", default_interior_layout(2, 6), 2, 6, corner},
      {"3x3, door at the top", layout({"...", "...", "..."}, 1, 0), 3, 3, std::nullopt},
      {"3x3, only cell walled", layout({"...", ".#.", "..."}, 1, 0), 3, 3, std::nullopt},
      {"1x1", layout({"."}, 0, 0), 1, 1, corner},
      {"one column, middle door", layout({".", ".", "."}, 0, 1), 1, 3, std::nullopt},
      {"one column, wall", layout({".", "#", "."}, 0, 1), 1, 3, "interior door cannot overlap a wall"},
      {"one column, wall on ring", layout({"#", ".", "."}, 0, 1), 1, 3, perimeter},
      {"one row, middle door", layout({"....."}, 2, 0), 5, 1, std::nullopt},
      {"ring wall reported before reachability",
       layout({".....", ".#...", "#.#..", ".#...", "....."}, 2, 4), 5, 5, perimeter},
      {"pocket cut off",
       layout({".....", "..#..", ".#.#.", "..#..", "....."}, 1, 4), 5, 5,
       "not all interior floor is reachable from the door (check walls)"},
      {"door reaches in through its one neighbour",
       layout({".....", ".....", ".....", ".#...", "....."}, 1, 4), 5, 5,
       "not all interior floor is reachable from the door (check walls)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_interior_layout(c.layout, c.width, c.height), c.result) << c.what;
  }
}

TEST(InteriorLayout, BaselineWalkable) {
  // The door at (2, 2) opens onto (2, 1), the only inner floor cell, so the flood fill below
  // reaches everything it must.
  const InteriorLayout l = layout({"....", ".#..", "...."}, 2, 2);
  EXPECT_TRUE(baseline_walkable(l, 4, 3, 2, 2));   // the door on the ring
  EXPECT_TRUE(baseline_walkable(l, 4, 3, 2, 1));   // inside
  EXPECT_FALSE(baseline_walkable(l, 4, 3, 1, 1));  // inner wall
  EXPECT_FALSE(baseline_walkable(l, 4, 3, 0, 1));  // ring cell that is not the door
  // Open floor in the grid, yet a corner of the ring without the door, so not walkable.
  EXPECT_FALSE(baseline_walkable(l, 4, 3, 3, 0));
  EXPECT_TRUE(flood_fill_connected(l, 4, 3));
}

}  // namespace interior_layout_test
}  // namespace ormela
