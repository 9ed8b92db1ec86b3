/*
 * Checks which cells block, what a step costs, which steps and portal moves are allowed, and how
 * the data derived from maps and marks keep up with changes. Small tables of cases fix the rules,
 * while two seeded random tests compare the kept moves and marks with answers worked out
 * separately after each change. Blocked marks are stored apart from the maps, by area and cell:
 * they may be set before a map exists and survive its being made again, but a snapshot load drops
 * them. Portal edges are stored with two ends and count in both directions.
 */
#include "world/cartographer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ormela::world {
namespace cartographer_test {

TEST(CartographerTest, BlockingRulePerCell) {
  Cartographer c;
  const Carte& map = c.create_map("a", 48, 36);
  EXPECT_EQ(map.display_name, "a");
  EXPECT_FALSE(map.owner_id.has_value());
  c.set_tile("a", 6, 5, TileKind::Water);
  c.set_tile("a", 8, 7, TileKind::Stone);
  c.set_blocking("a", 2, 2, true);

  struct Case {
    std::string area;
    std::int32_t x, y;
    bool blocks;
  };
  // On a 48 x 36 map the last cell is (47, 35), so x = 48 and y = 36 are the first values outside.
  // The extreme coordinates would expose an index worked out before the bounds are tested.
  const std::vector<Case> cases = {
      {"a", 0, 0, false},   {"a", 47, 35, false}, {"a", 48, 0, true},  {"a", 0, 36, true},
      {"a", -1, 0, true},   {"a", 0, -1, true},   {"a", 6, 5, true},   // water
      {"a", 8, 7, false},   // stone is walkable
      {"a", 2, 2, true},    // marked blocked on grass
      {"nomap", 0, 0, true}, {"a", INT32_MIN, INT32_MAX, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.is_blocking(k.area, k.x, k.y), k.blocks) << k.area << " " << k.x << "," << k.y;
    // A step has no cost exactly when the cell blocks, so a caller can read both answers from
    // step_cost.
    EXPECT_EQ(c.step_cost(k.area, k.x, k.y).has_value(), !k.blocks);
  }
}

// A loop that plants or builds while it asks keeps one area's rule: it must see the marks, tiles
// and size changed after it was made, as is_blocking would.
TEST(CartographerTest, AnAreasRuleKeptOverALoopSeesLaterChanges) {
  Cartographer c;
  c.create_map("a", 48, 36);
  const AreaBlocking rule = c.blocking_in("a");
  ASSERT_NE(rule.map(), nullptr);
  EXPECT_FALSE(rule.blocks(3, 3));
  c.set_blocking("a", 3, 3, true);
  EXPECT_TRUE(rule.blocks(3, 3));
  c.set_blocking("a", 3, 3, false);
  EXPECT_FALSE(rule.blocks(3, 3));
  c.set_tile("a", 4, 4, TileKind::Water);
  EXPECT_TRUE(rule.blocks(4, 4));
  // The rule was taken before this call and must still follow the area's map. Cell (20, 20) lay
  // inside 48 x 36 but is outside 10 x 10, and the water at (4, 4) has become grass again.
  c.create_map("a", 10, 10);  // made again, smaller: its size and grass from now on
  EXPECT_TRUE(rule.blocks(20, 20));
  EXPECT_FALSE(rule.blocks(4, 4));
  const std::vector<std::pair<std::int32_t, std::int32_t>> cells = {{0, 0}, {9, 9}, {10, 0}, {-1, 5}, {4, 4}};
  for (const auto& [x, y] : cells) {
    EXPECT_EQ(rule.blocks(x, y), c.is_blocking("a", x, y)) << x << "," << y;
  }

  // An area without a map still gets a usable rule: its map is null and its cells block, so the
  // loop needs no special case.
  const AreaBlocking none = c.blocking_in("nomap");
  EXPECT_EQ(none.map(), nullptr);
  EXPECT_TRUE(none.blocks(0, 0));
}

TEST(CartographerTest, GridShorterThanItsSizeBlocksInsteadOfReadingPastIt) {
  Cartographer c;
  Carte broken;
  broken.id = "b";
  broken.width = 4;
  broken.height = 4;
  // The map claims 4 x 4 but has rows of 2 and 1 tiles. Cell (1, 0) exists, (1, 1) is past the end
  // of its row, and (3, 3) has no row at all. Loading keeps the grid as given, so reads must check
  // the rows and not only width and height.
  broken.grid = {{TileKind::Grass, TileKind::Grass}, {TileKind::Grass}};
  c.load_from_snapshot({broken}, {});
  EXPECT_FALSE(c.is_blocking("b", 1, 0));
  EXPECT_TRUE(c.is_blocking("b", 1, 1));
  EXPECT_TRUE(c.is_blocking("b", 3, 3));
}

TEST(CartographerTest, MovementCostKeepsTheLargestUntilCleared) {
  struct Case {
    std::uint32_t first, second;
  };
  // Both orders must end at 5: the first shows that a smaller cost does not lower the value, the
  // second that a larger one raises it.
  for (const Case k : {Case{5, 3}, Case{3, 5}}) {
    Cartographer c;
    c.create_map("a", 4, 4);
    c.set_movement_cost("a", 1, 1, k.first);
    c.set_movement_cost("a", 1, 1, k.second);
    EXPECT_EQ(c.movement_cost_at("a", 1, 1), 5u);
    EXPECT_EQ(c.step_cost("a", 1, 1), 5u);
    c.clear_movement_cost("a", 1, 1);
    // A movement cost of 0 means that none is set.
    EXPECT_EQ(c.movement_cost_at("a", 1, 1), 0u);
  }
}

TEST(CartographerTest, ClearingACellUndoesEveryMarkingAndKeysOutliveMaps) {
  Cartographer c;
  c.create_map("a", 4, 4);
  c.set_blocking("a", 1, 1, true);
  c.set_blocking("a", 1, 1, true);  // a second entity on the same cell
  // Marks form a set and not a count, so one clearing opens a cell that was marked twice. Whoever
  // clears a cell must know that nothing else there still blocks it.
  c.set_blocking("a", 1, 1, false);
  EXPECT_FALSE(c.is_blocking("a", 1, 1));

  c.set_blocking("later", 2, 3, true);  // no map yet
  c.create_map("later", 5, 5);
  EXPECT_TRUE(c.is_blocking("later", 2, 3));
  // The same numbers swapped must stay open, which would catch x and y exchanged in the key.
  EXPECT_FALSE(c.is_blocking("later", 3, 2));
}

TEST(CartographerTest, CreateMapReplacesAnExistingMap) {
  Cartographer c;
  c.create_map("a", 2, 2);
  c.set_tile("a", 0, 0, TileKind::Water);
  c.set_display_name("a", "Home");
  c.set_owner("a", "ann");
  const Carte& second = c.create_map("a", 3, 1);
  // The grid is a list of rows: width 3 and height 1 give one row of three tiles. The earlier
  // water, name and owner are gone.
  EXPECT_EQ(second.grid, std::vector<std::vector<TileKind>>(1, std::vector<TileKind>(3, TileKind::Grass)));
  EXPECT_EQ(second.display_name, "a");
  EXPECT_FALSE(second.owner_id.has_value());
  // The returned reference must be the stored map itself and not a copy.
  EXPECT_EQ(c.get_map("a"), &second);
  c.set_display_name("a", "New");
  c.set_display_name("none", "x");
  EXPECT_EQ(c.get_map("a")->display_name, "New");
}

TEST(CartographerTest, PortalLinksRemoveInEitherOrientation) {
  struct Case {
    std::string a;
    I32Pair pa;
    std::string b;
    I32Pair pb;
    bool removed;
  };
  // The link joins A's (1, 2) to B's (3, 4). It may be named from either end, but each cell has to
  // go with its own area: the last case has the right cells under the wrong areas and removes
  // nothing.
  const std::vector<Case> cases = {
      {"A", {1, 2}, "B", {3, 4}, true},
      {"B", {3, 4}, "A", {1, 2}, true},
      {"A", {1, 2}, "B", {3, 5}, false},
      {"B", {1, 2}, "A", {3, 4}, false},
  };
  for (const Case& k : cases) {
    Cartographer c;
    c.add_portal("A", {1, 2}, "B", {3, 4});
    c.add_portal("A", {1, 2}, "B", {3, 4});  // duplicate: both go together
    c.add_portal("C", {0, 0}, "D", {0, 0});
    c.remove_portal_link(k.a, k.pa, k.b, k.pb);
    // Three edges were added. A match takes both duplicates and leaves 1, no match leaves 3, and
    // the C to D edge comes last either way.
    EXPECT_EQ(c.portals().size(), k.removed ? 1u : 3u);
    EXPECT_EQ(c.portals().back().area_a, "C");
  }
}

// The edges with an end in an area, found through the edges filed by cell, are those a walk over
// every edge finds, in its order, after edges are added and removed (which files them afresh).
TEST(CartographerTest, AnAreasPortalIndexesAreItsEdgesInListOrder) {
  Cartographer c;
  c.add_portal("B", {7, 7}, "A", {2, 2});
  c.add_portal("A", {1, 1}, "B", {5, 5});
  c.add_portal("C", {0, 0}, "D", {0, 0});
  c.add_portal("A", {1, 1}, "A", {4, 4});  // both ends in A: listed once
  c.add_portal("D", {1, 0}, "A", {1, 1});  // shares A's (1,1) with two other edges
  // The plain walk that serves as the reference. Its single "or" lists an edge with both ends in
  // the area once.
  const auto every_edge_into = [&c](std::string_view area) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < c.portals().size(); ++i) {
      if (c.portals()[i].area_a == area || c.portals()[i].area_b == area) out.push_back(i);
    }
    return out;
  };
  // No edge touches E, so its list must be empty.
  const std::vector<std::string_view> areas = {"A", "B", "C", "D", "E"};
  for (const std::string_view area : areas) EXPECT_EQ(c.portal_indexes_in_area(area), every_edge_into(area)) << area;
  // Indexes are places in the edge list, so a removal shifts the later ones. A's list was 0, 1, 3,
  // 4; with edge 1 gone and the rest in order it is 0, 2, 3. Indexes kept from before a removal
  // are stale.
  c.remove_portal_link("A", {1, 1}, "B", {5, 5});
  for (const std::string_view area : areas) {
    EXPECT_EQ(c.portal_indexes_in_area(area), every_edge_into(area)) << area << " after a removal";
  }
}

TEST(CartographerTest, AStepIsOpenWhenThePathRulesAllowItWhateverTheCellLeft) {
  // A 4 x 3 map: (1,0) and (0,1) block, so the corner step (0,0)-(1,1) passes between two blocked
  // cells; (3,2) is water.
  Cartographer c;
  c.create_map("a", 4, 3);
  c.set_blocking("a", 1, 0, true);
  c.set_blocking("a", 0, 1, true);
  c.set_tile("a", 3, 2, TileKind::Water);
  struct Case {
    const char* name;
    I32Pair from;
    I32Pair to;
    bool open;
  };
  // A diagonal step is shut when both cells beside it block, and one is not enough: (2, 0) to (1,
  // 1) passes (1, 0), which blocks, and (2, 1), which is open. The cell being left is not judged,
  // so an entity standing on a blocked cell can still walk off it. From (0, 2) to (2, 0) is two
  // cells each way, so the corner rule does not apply.
  const std::vector<Case> cases = {
      {"onto an open neighbour", {1, 1}, {2, 1}, true},
      {"onto a marked cell", {1, 1}, {1, 0}, false},
      {"onto water", {2, 2}, {3, 2}, false},
      {"a corner between two blocked cells", {0, 0}, {1, 1}, false},
      {"a corner beside one blocked cell", {2, 0}, {1, 1}, true},
      {"off a cell that blocks", {1, 0}, {2, 0}, true},
      {"off the map's edge", {3, 1}, {4, 1}, false},
      {"no move to a neighbour: only the goal counts", {0, 2}, {2, 0}, true},
      {"no move to a neighbour, onto a marked cell", {3, 0}, {1, 0}, false},
      {"from outside the map", {-1, 2}, {0, 2}, true},
  };
  for (const Case& k : cases) EXPECT_EQ(c.step_open("a", k.from, k.to), k.open) << k.name;
  EXPECT_FALSE(c.step_open("nowhere", {0, 0}, {1, 0})) << "every cell of an area without a map blocks";
}

TEST(CartographerTest, APortalLeadsWhereAnEdgeFromTheCellStillArrives) {
  Cartographer c;
  c.add_portal("A", {1, 1}, "B", {5, 5});
  c.add_portal("C", {2, 2}, "B", {7, 7});  // B's (7,7) is the departure cell of a second edge...
  c.add_portal("B", {7, 7}, "D", {0, 0});  // ... onward to D
  c.add_portal("A", {3, 3}, "B", {7, 7});
  struct Case {
    const char* name;
    std::string area;
    I32Pair from;
    std::string to_area;
    I32Pair to;
    bool leads;
  };
  // The goal may be the arrival cell or a cell beside it: (6, 5) is one away from (5, 5), while
  // (8, 8) is three away and refused. Edges that share an arrival cell chain together, so A's (3,
  // 3) reaches B's (7, 7), goes on to D's (0, 0) and may end on (1, 0).
  const std::vector<Case> cases = {
      {"next to the arrival cell", "A", {1, 1}, "B", {6, 5}, true},
      {"either way along an edge", "B", {5, 5}, "A", {1, 2}, true},
      {"onto the arrival cell itself", "A", {1, 1}, "B", {5, 5}, true},
      {"far from the arrival cell", "A", {1, 1}, "B", {8, 8}, false},
      {"from a cell without an edge", "A", {2, 1}, "B", {6, 5}, false},
      {"into an area the edge does not reach", "A", {1, 1}, "C", {2, 3}, false},
      {"through an arrival cell that departs again", "A", {3, 3}, "D", {1, 0}, true},
      {"back out the way it came", "C", {2, 2}, "A", {3, 4}, true},
  };
  for (const Case& k : cases) EXPECT_EQ(c.portal_leads(k.area, k.from, k.to_area, k.to), k.leads) << k.name;

  // The link is named from its B end here, and the lookup from A's side must forget it all the
  // same.
  c.remove_portal_link("B", {5, 5}, "A", {1, 1});
  EXPECT_FALSE(c.portal_leads("A", {1, 1}, "B", {6, 5})) << "a removed link leads nowhere";
  EXPECT_TRUE(c.portal_leads("A", {3, 3}, "D", {1, 0})) << "the other edges are still known";
  // A load replaces the edges as a whole, so whatever is used to look edges up by cell must be
  // rebuilt with them.
  c.load_from_snapshot({}, {PortalEdge{"A", {1, 1}, "E", {2, 2}}});
  EXPECT_TRUE(c.portal_leads("A", {1, 1}, "E", {2, 3})) << "a loaded edge is known";
  EXPECT_FALSE(c.portal_leads("A", {3, 3}, "B", {7, 6})) << "and only the loaded ones";
}

// Lets areas be compared without relying on the order in which they are found. The vector is taken
// by value, so the caller's own list is not reordered.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(CartographerTest, ReachableAreasFollowEdgesBothWays) {
  Cartographer c;
  EXPECT_TRUE(c.reachable_areas("A").empty());
  c.add_portal("A", {0, 0}, "B", {0, 0});
  c.add_portal("C", {0, 0}, "B", {1, 1});
  c.add_portal("D", {0, 0}, "E", {0, 0});
  // C is reached through B although that edge was added from C's side. The starting area is not in
  // its own result, and D and E are not connected to it.
  EXPECT_EQ(sorted(c.reachable_areas("A")), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(sorted(c.reachable_areas("B")), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(c.portals_in_area("B").size(), 2u);
  EXPECT_EQ(c.portals_in_area("B")[1]->area_a, "C");
  EXPECT_TRUE(c.portals_in_area("Z").empty());
}

TEST(CartographerTest, TheMapVersionCountsEveryChangeOfTilesOrMarks) {
  struct Case {
    std::string change;
    std::function<void(Cartographer&)> apply;
    bool counted;
  };
  // The version stands for what the cells hold. A call that leaves the 3 x 2 map's cells as they
  // were must not count, nor must costs, names, owners or other areas. Marking (9, 9) is off the
  // map and so leaves the version alone.
  const std::vector<Case> cases = {
      {"tile changed", [](Cartographer& c) { c.set_tile("a", 1, 1, TileKind::Water); }, true},
      {"tile set to what it is", [](Cartographer& c) { c.set_tile("a", 1, 1, TileKind::Grass); }, false},
      {"tile outside the map", [](Cartographer& c) { c.set_tile("a", 3, 0, TileKind::Water); }, false},
      {"tiles replaced", [](Cartographer& c) { c.set_tiles("a", {{TileKind::Sand}}); }, true},
      {"cell marked", [](Cartographer& c) { c.set_blocking("a", 0, 1, true); }, true},
      {"cell unmarked that was not marked", [](Cartographer& c) { c.set_blocking("a", 0, 1, false); }, false},
      {"cell outside the map marked", [](Cartographer& c) { c.set_blocking("a", 9, 9, true); }, false},
      {"map made again", [](Cartographer& c) { c.create_map("a", 3, 2); }, true},
      {"another area changed", [](Cartographer& c) { c.set_tile("b", 0, 0, TileKind::Water); }, false},
      {"cost set", [](Cartographer& c) { c.set_movement_cost("a", 0, 0, 5); }, false},
      {"name and owner set",
       [](Cartographer& c) {
         c.set_display_name("a", "Home");
         c.set_owner("a", "ann");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Cartographer cart;
    cart.create_map("a", 3, 2);
    cart.create_map("b", 1, 1);
    const std::uint64_t before = cart.area_cells("a")->map_version;
    EXPECT_NE(before, 0u);
    c.apply(cart);
    // One call counts as one change however many cells it touches: set_tiles and create_map
    // replace the whole grid and still add exactly 1.
    EXPECT_EQ(cart.area_cells("a")->map_version, c.counted ? before + 1 : before);
  }
}

// Whether every cell's moves are those worked out afresh from is_blocking.
::testing::AssertionResult moves_are_current(const Cartographer& c, const std::string& area) {
  const AreaCells* cells = c.area_cells(area);
  if (cells == nullptr) return ::testing::AssertionFailure() << "no cells";
  // The size is checked first because the loop below indexes moves by cell. Widening before the
  // multiplication keeps the product out of 32-bit arithmetic.
  if (cells->moves.size() != std::size_t{cells->width} * cells->height) {
    return ::testing::AssertionFailure() << "moves for " << cells->moves.size() << " cells";
  }
  // Cells on the edge have neighbours at -1 or at the width or height. is_blocking reports those
  // as blocked, so no move leads off the map.
  const auto blocks = [&](std::int64_t x, std::int64_t y) {
    return c.is_blocking(area, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  };
  for (std::uint32_t y = 0; y < cells->height; ++y) {
    for (std::uint32_t x = 0; x < cells->width; ++x) {
      const MoveSet expected = allowed_moves(x, y, blocks);
      // Moves are stored row by row: on a map 4 wide, cell (1, 2) is entry 2 * 4 + 1 = 9.
      const MoveSet kept = cells->moves[std::size_t{y} * cells->width + x];
      if (kept != expected) {
        return ::testing::AssertionFailure() << "cell " << x << "," << y << " keeps " << int{kept} << ", expected "
                                             << int{expected};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(CartographerTest, AllowedMovesFollowTheCornerRule) {
  // Bit m of a set of blocked neighbours stands for the cell of kCellMoves[m]: 0 up-left, 1 up,
  // 2 up-right, 3 left, 4 right, 5 down-left, 6 down, 7 down-right.
  struct Case {
    unsigned blocked;
    // Uses the same bit numbering as blocked, with a set bit meaning that the move is allowed.
    unsigned allowed;
  };
  // For 0b01010000, bits 4 and 6 are set, so right and down block. Those two moves are lost, and
  // so is bit 7, the corner between them, which leaves 0b00101111. A corner move is also lost when
  // the corner cell itself blocks.
  const std::vector<Case> cases = {
      {0b00000000, 0b11111111},  // nothing blocks
      {0b11111111, 0b00000000},  // everything blocks
      {0b00000010, 0b11111101},  // up blocks: the corners beside it stay open
      {0b00001010, 0b11110100},  // up and left block: up-left is cut off as well
      {0b01010000, 0b00101111},  // right and down block: down-right is cut off as well
      {0b00000001, 0b11111110},  // only the corner cell blocks
      {0b01011010, 0b00000000},  // all four edges block: every corner is cut off
  };
  for (const Case& c : cases) EXPECT_EQ(kAllowedMoves[c.blocked], c.allowed) << c.blocked;
}

TEST(CartographerTest, MovesFollowEveryChangeOfTilesAndMarks) {
  // Random changes of every kind on small maps, some rows cut short or missing; after each, every
  // cell's moves must be those of its neighbours as they now are.
  std::mt19937 gen(77);
  // Widths run from 1 to 9 and heights from 1 to 7, so maps of a single row, column or cell turn
  // up, where neighbours are missing on opposite sides at once.
  for (int round = 0; round < 60; ++round) {
    const auto w = static_cast<std::int32_t>(1 + gen() % 9);
    const auto h = static_cast<std::int32_t>(1 + gen() % 7);
    Cartographer c;
    if (round % 3 == 0) c.set_blocking("a", static_cast<std::int32_t>(gen() % 4), 0, true);  // before the map
    c.create_map("a", static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    ASSERT_TRUE(moves_are_current(c, "a")) << "round " << round;
    for (int change = 0; change < 40; ++change) {
      // A cell in the map or just beside it.
      const auto x = static_cast<std::int32_t>(gen() % static_cast<unsigned>(w + 2)) - 1;
      // With h = 3 the draw is 0 to 4, and taking 1 off gives -1 to 3: one row above the map and
      // one below it are included. Changes there must not disturb the moves inside.
      const auto y = static_cast<std::int32_t>(gen() % static_cast<unsigned>(h + 2)) - 1;
      switch (gen() % 6) {
        case 0:
        case 1: c.set_blocking("a", x, y, gen() % 2 == 0); break;
        case 2:
        case 3: c.set_tile("a", x, y, gen() % 3 == 0 ? TileKind::Water : TileKind::Sand); break;
        case 4: {
          // The copy is edited and handed back whole, so set_tiles receives grids that do not
          // match the map's size.
          std::vector<std::vector<TileKind>> grid = c.get_map("a")->grid;
          if (gen() % 2 == 0 && !grid.empty()) grid.pop_back();  // a row missing
          for (auto& row : grid) {
            // The new length is 0 to w, so this can also lengthen a row that an earlier change cut
            // short. The next loop gives the added tiles a value.
            if (gen() % 4 == 0) row.resize(gen() % static_cast<unsigned>(w + 1));  // a row cut short
            for (TileKind& tile : row) tile = gen() % 4 == 0 ? TileKind::Water : TileKind::Grass;
          }
          c.set_tiles("a", std::move(grid));
          break;
        }
        default:
          if (gen() % 2 == 0) {
            c.create_map("a", static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));  // marks kept
          } else {
            Carte map;
            map.id = "a";
            map.width = static_cast<std::uint32_t>(w);
            map.height = static_cast<std::uint32_t>(h);
            // One row fewer than the height, and none at all when h is 1. The cells of the missing
            // row must block just as the water does. h is at least 1, so the subtraction cannot go
            // negative.
            map.grid.assign(static_cast<std::size_t>(h - 1),
                            std::vector<TileKind>(static_cast<std::size_t>(w), TileKind::Water));
            c.load_from_snapshot({map}, {});
          }
          break;
      }
      // Checked after each change and stopped at the first failure, so the reported change is the
      // one that left the moves stale.
      ASSERT_TRUE(moves_are_current(c, "a")) << "round " << round << " change " << change;
    }
  }
}

TEST(CartographerTest, TileWritesReachOnlyCellsOfTheMap) {
  Cartographer c;
  c.set_tile("none", 0, 0, TileKind::Water);  // no map: nothing happens
  c.set_tiles("none", {{TileKind::Water}});
  EXPECT_EQ(c.get_map("none"), nullptr);
  c.create_map("a", 2, 2);
  // The rows are kept as given and not filled up to 2 x 2, so the second row has one tile and (1,
  // 1) does not exist.
  c.set_tiles("a", {{TileKind::Grass, TileKind::Water}, {TileKind::Grass}});
  c.set_tile("a", 1, 1, TileKind::Water);  // past the short row: ignored
  c.set_tile("a", -1, 0, TileKind::Water);
  c.set_tile("a", 0, 1, TileKind::Sand);
  // The sand landed at (0, 1). The write at (1, 1) must not have lengthened the short row, nor the
  // one at x = -1 have touched another cell.
  EXPECT_EQ(c.get_map("a")->grid, (std::vector<std::vector<TileKind>>{{TileKind::Grass, TileKind::Water}, {TileKind::Sand}}));
  EXPECT_TRUE(c.is_blocking("a", 1, 0));
  EXPECT_TRUE(c.is_blocking("a", 1, 1));  // a missing cell blocks
  EXPECT_FALSE(c.is_blocking("a", 0, 1));
}

TEST(CartographerTest, LoadFromSnapshotReplacesEverything) {
  Cartographer c;
  c.create_map("old", 2, 2);
  c.set_blocking("x", 0, 0, true);
  // This mark and this cost are put on an area that has no map yet, so that the load has something
  // to clear under the very id it brings in.
  c.set_movement_cost("x", 0, 0, 4);
  Carte one;
  one.id = "x";
  one.width = 1;
  one.height = 1;
  one.grid = {{TileKind::Water}};
  Carte two = one;
  two.grid = {{TileKind::Sand}};
  two.display_name = "second";
  // Two maps share the id x, and the later one wins: the area ends up as sand with the name
  // "second".
  c.load_from_snapshot({one, two}, {PortalEdge{"x", {0, 0}, "y", {1, 1}}});
  EXPECT_EQ(c.get_map("old"), nullptr);
  ASSERT_NE(c.get_map("x"), nullptr);
  EXPECT_EQ(c.get_map("x")->display_name, "second");
  EXPECT_FALSE(c.is_blocking("x", 0, 0));  // sand, and the blocked key is gone
  EXPECT_EQ(c.movement_cost_at("x", 0, 0), 0u);
  EXPECT_EQ(c.portals().size(), 1u);
}

// The marks a cell reads must be the blocked set's, whether the cell lies on its area's map (read
// from the flat marks) or off it (read from the set), through every way marks and maps change.
TEST(CartographerTest, MarkedCellsFollowTheBlockedSetOnAndOffTheMaps) {
  std::mt19937 rng(20261213);
  const std::vector<std::string> areas = {"a", "b", "nomap"};
  for (int round = 0; round < 20; ++round) {
    Cartographer c;
    c.create_map("a", 6, 5);
    c.create_map("b", 3, 7);
    // Holds exactly the marks that should exist, as plain keys without any notion of a map. Making
    // a map again therefore leaves it untouched, and only a load empties it.
    std::set<std::tuple<std::string, std::int32_t, std::int32_t>> reference;
    // Maps are at most 8 on a side, so -2, -1 and 8 are always off the map. How a distribution
    // turns raw draws into numbers is up to the standard library, so the seed repeats a run only
    // with the same one.
    auto coord = [&rng] { return std::uniform_int_distribution<std::int32_t>(-2, 8)(rng); };
    for (int step = 0; step < 300; ++step) {
      const std::string& area = areas[rng() % areas.size()];
      const int op = static_cast<int>(rng() % 20);
      // The area "nomap" must stay without a map, so a draw of 0 for it falls through to the
      // marking branch.
      if (op == 0 && area != "nomap") {
        // A map made again with another size keeps the set and lays its marks out afresh.
        c.create_map(area, 1 + rng() % 8, 1 + rng() % 8);
      } else if (op == 1 && round % 2 == 0) {
        Carte map;
        map.id = "a";
        map.width = 4;
        map.height = 4;
        map.grid.assign(4, std::vector<TileKind>(4, TileKind::Grass));
        // The load brings only map a. Area b loses its map as well as its marks, and its cells are
        // read from the set until a later step makes the map again.
        c.load_from_snapshot({map}, {});
        reference.clear();
      } else {
        const std::int32_t x = coord();
        const std::int32_t y = coord();
        const bool blocked = rng() % 2 == 0;
        c.set_blocking(area, x, y, blocked);
        if (blocked) {
          reference.insert({area, x, y});
        } else {
          reference.erase({area, x, y});
        }
      }
      // Asks about 11 x 11 cells in all three areas after each step, so a mark that shows up at
      // another cell or in another area is noticed at once.
      for (const std::string& asked : areas) {
        for (std::int32_t y = -2; y <= 8; ++y) {
          for (std::int32_t x = -2; x <= 8; ++x) {
            ASSERT_EQ(c.is_marked_blocked(asked, x, y), reference.contains({asked, x, y}))
                << "round " << round << " step " << step << " " << asked << " " << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace cartographer_test
}  // namespace ormela::world
