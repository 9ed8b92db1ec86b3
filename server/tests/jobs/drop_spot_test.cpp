/*
 * Checks which cells take a pawn's carried stack and which stockpile cell is chosen for it.
 * tile_accepts_pawn_drop judges a single cell; find_zone_drop_spot goes through the stockpiles of
 * the pawn's area by squared distance to their corner, each one row by row, and turns to other
 * reachable areas only when that yields nothing. A Yard is built first with its pawn and load,
 * then the row's setup changes that world, and only then is the question asked.
 */
#include "jobs/drop_spot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace drop_spot_test {

using world::Entity;

using world::GameWorld;

// A 10 x 10 area "a" (and "b", "c": "b" linked to "a" by a portal, "c" not), a hauler at (5, 5)
// of "a" carrying a stack of berries.
struct Yard {
  GameWorld world{registry::Registry{}, world::Events{}};
  Entity pawn;

  explicit Yard(std::uint32_t carried = 2, std::optional<std::uint64_t> spoil = std::nullopt) {
    for (const char* area : {"a", "b", "c"}) world.cartographer.create_map(area, 10, 10);
    world.cartographer.add_portal("a", {0, 0}, "b", {0, 0});
    pawn = world.spawn_raw(Position{5, 5, "a"}, Pawn{}, Inventory{{}, 4}).first;
    if (carried > 0) carry(carried, spoil);
  }
  // The stack gets no position and is tied to the pawn only by its id. Ids are appended, so the
  // order of calls is the order in the inventory.
  void carry(std::uint32_t count, std::optional<std::uint64_t> spoil) {
    const auto [e, id] = world.create_entity(EntityType("Berry"), ItemStack{count, 10});
    if (spoil) world.ecs.insert(e, Perishable{*spoil});
    world.ecs.get<Inventory>(pawn)->items.push_back(id);
  }
  Entity lay(std::string_view kind, std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t count,
             std::optional<std::uint64_t> spoil = std::nullopt) {
    const Entity e = world.spawn_raw(Position{x, y, std::string(area)}, EntityType(std::string(kind)), ItemStack{count, 10}).first;
    if (spoil) world.ecs.insert(e, Perishable{*spoil});
    return e;
  }
  // (x, y) is the zone's corner with the lowest x and y; its cells run to x + w - 1 and y + h - 1.
  // The pawn itself has no Owner in these tests.
  void stockpile(std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                 ZoneType type = ZoneType::Stockpile, std::string owner = "ana") {
    world.spawn_raw(Position{x, y, std::string(area)}, Zone{type, w, h, false}, Owner{std::move(owner)});
  }
};

TEST(DropSpotTest, WhichCellsTakeTheCarriedStack) {
  struct Case {
    std::string name;
    std::function<void(Yard&)> setup;
    std::uint32_t carried;  // 0: carries nothing
    bool accepted;
  };
  const auto nothing = [](Yard&) {};
  // The cell asked about is (3, 3). Room is counted against the stack's limit of 10: 8 + 2 fits, 8
  // + 3 = 11 does not. The perishable row would fit by count, 1 + 2 = 3, and is refused for its
  // spoil time alone.
  const std::vector<Case> cases = {
      {"free", nothing, 2, true},
      {"blocking", [](Yard& y) { y.world.cartographer.set_blocking("a", 3, 3, true); }, 2, false},
      {"water", [](Yard& y) { y.world.cartographer.set_tile("a", 3, 3, TileKind::Water); }, 2, false},
      {"a stack of 8 of 10 takes 2", [](Yard& y) { y.lay("Berry", "a", 3, 3, 8); }, 2, true},
      {"but not 3", [](Yard& y) { y.lay("Berry", "a", 3, 3, 8); }, 3, false},
      {"another kind", [](Yard& y) { y.lay("Log", "a", 3, 3, 1); }, 2, false},
      {"a stack spoiling too much later", [](Yard& y) { y.lay("Berry", "a", 3, 3, 1, 1000); }, 2, false},
      {"nothing carried: a free cell", nothing, 0, true},
      {"nothing carried: no cell with anything on it", [](Yard& y) { y.lay("Berry", "a", 3, 3, 1); }, 0, false},
      {"an unknown carried id counts as nothing",
       [](Yard& y) {
         // The unknown id goes in behind the two berries. Were those judged instead, 1 + 2 would
         // fit and the cell would be accepted, so a refusal shows that they do not stand in for
         // it.
         y.world.ecs.get<Inventory>(y.pawn)->items.push_back("gone");
         y.lay("Berry", "a", 3, 3, 1);
       },
       2, false},
  };
  for (const Case& c : cases) {
    Yard y(c.carried);
    c.setup(y);
    EXPECT_EQ(tile_accepts_pawn_drop(y.world, y.pawn, "a", 3, 3), c.accepted) << c.name;
  }
}

TEST(DropSpotTest, StockpilesAreTriedNearestCornerFirstAndRowByRow) {
  struct Case {
    std::string name;
    std::function<void(Yard&)> setup;
    std::optional<DropCell> expected;
  };
  const std::vector<Case> cases = {
      {"no stockpile", [](Yard&) {}, std::nullopt},
      {"corners at 9 and 4: the nearer first",
       [](Yard& y) {
         y.stockpile("a", 8, 5, 2, 2);  // corner 3 away: 9
         y.stockpile("a", 3, 5, 2, 2);  // corner 2 away: 4
       },
       DropCell{3, 5, "a"}},
      {"row by row from the corner",
       [](Yard& y) {
         // Logs take both cells of the first row and berries cannot join them, so the search goes
         // on to (3, 6), the start of the next row.
         y.stockpile("a", 3, 5, 2, 2);
         y.lay("Log", "a", 3, 5, 1);
         y.lay("Log", "a", 4, 5, 1);
       },
       DropCell{3, 6, "a"}},
      {"a full nearer stockpile gives way to the farther",
       [](Yard& y) {
         y.stockpile("a", 8, 5, 1, 1);
         y.stockpile("a", 3, 5, 1, 1);
         y.lay("Log", "a", 3, 5, 1);
       },
       DropCell{8, 5, "a"}},
      {"a stack with room comes before a free cell after it",
       [](Yard& y) {
         y.stockpile("a", 3, 5, 2, 1);
         y.lay("Berry", "a", 3, 5, 8);
       },
       DropCell{3, 5, "a"}},
      {"a big zone whose corner is far loses to a small near one",
       [](Yard& y) {
         y.stockpile("a", 0, 0, 10, 10);  // corner at 50, yet reaching past the pawn
         y.stockpile("a", 7, 7, 1, 1);    // corner at 8
       },
       DropCell{7, 7, "a"}},
      {"other owners' stockpiles count", [](Yard& y) { y.stockpile("a", 6, 6, 1, 1, ZoneType::Stockpile, "bo"); },
       DropCell{6, 6, "a"}},
      {"other zone types do not", [](Yard& y) { y.stockpile("a", 6, 6, 1, 1, ZoneType::Harvest); }, std::nullopt},
      {"another area's stockpile only when none here takes it",
       [](Yard& y) {
         // The corner in b has the pawn's own numbers, (5, 5), and would win at distance 0 if
         // coordinates were compared across areas; the pawn's area still comes first.
         y.stockpile("b", 5, 5, 1, 1);
         y.stockpile("a", 9, 9, 1, 1);
       },
       DropCell{9, 9, "a"}},
      {"another area reached over a portal",
       [](Yard& y) {
         y.stockpile("b", 5, 5, 1, 1);
         y.stockpile("a", 9, 9, 1, 1);
         y.lay("Log", "a", 9, 9, 1);
       },
       DropCell{5, 5, "b"}},
      {"an area out of reach is not searched", [](Yard& y) { y.stockpile("c", 5, 5, 1, 1); }, std::nullopt},
      {"a zone reaching off the map is searched on the map only",
       [](Yard& y) {
         // The zone's rows end at -4000000 + 4000010 - 1 = 9, so on the map it covers the whole of
         // column 8. The logs fill rows 0 to 8, which leaves (8, 9) as the one cell to find.
         y.stockpile("a", 8, -4000000, 1, 4000010);
         for (std::int32_t row = 0; row < 9; ++row) y.lay("Log", "a", 8, row, 1);
       },
       DropCell{8, 9, "a"}},
  };
  for (const Case& c : cases) {
    Yard y;
    c.setup(y);
    EXPECT_EQ(find_zone_drop_spot(y.world, y.pawn, "a"), c.expected) << c.name;
  }
}

// Stockpiles of other areas go by the walk there, not by their corners' numbers on another map:
// the pawn at (5, 5) of "a" walks 5 cells to the portal at (5, 0) into "d" and 1 more to d's
// stockpile at (1, 0), while e's stockpile lies at (5, 5), the pawn's own numbers, behind the
// portal at (9, 9) and 9 cells on.
TEST(DropSpotTest, AnotherAreasStockpilesGoByTheWalkThereNotByTheirCorners) {
  Yard y;
  for (const char* area : {"d", "e"}) y.world.cartographer.create_map(area, 10, 10);
  y.world.cartographer.add_portal("a", {5, 0}, "d", {0, 0});
  y.world.cartographer.add_portal("a", {9, 9}, "e", {0, 0});
  // The farther stockpile is made first, so the choice of d cannot come from the order of
  // creation.
  y.stockpile("e", 5, 5, 1, 1);
  y.stockpile("d", 1, 0, 1, 1);
  EXPECT_EQ(find_zone_drop_spot(y.world, y.pawn, "a"), (DropCell{1, 0, "d"}));
  y.lay("Log", "d", 1, 0, 1);
  EXPECT_EQ(find_zone_drop_spot(y.world, y.pawn, "a"), (DropCell{5, 5, "e"})) << "the farther one once the near is full";
}

TEST(DropSpotTest, APawnOffTheMapFindsNoSpot) {
  Yard y;
  y.stockpile("a", 3, 3, 1, 1);
  // The free stockpile at (3, 3) would be the answer otherwise. Passing the area by name is not
  // enough: the pawn needs a position of its own.
  y.world.clear_position(y.pawn);
  EXPECT_EQ(find_zone_drop_spot(y.world, y.pawn, "a"), std::nullopt);
}

}  // namespace drop_spot_test
}  // namespace ormela::jobs
