/*
 * Exercises helpers that answer questions about a GameWorld, such as melee reach, a player's home
 * area, nearby free cells and yields, and also remove_blocking, which changes the map. Each test
 * builds its own world through make_world, stores entities with just the components the case
 * needs, and sets up ground and blocked cells through world.cartographer. Missing components,
 * unknown areas and coordinates at the ends of the 32-bit range come up repeatedly; the helpers
 * are expected to answer them with an empty result or a default. Two tests of random helpers also
 * check that world.rng is not left borrowed.
 */
#include "world/queries.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::world {
namespace queries_test {

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Takes the registry by value and moves it into the world, so worlds share no definitions. Only
// the yield tests need a filled one.
GameWorld make_world(registry::Registry registry = registry::Registry{}) {
  return GameWorld(std::move(registry), Events{});
}

// ---- Footprints and melee adjacency ----------------------------------------------------------

TEST(QueriesTest, FootprintIsTheSizeOrOneByOne) {
  GameWorld world = make_world();
  const Entity plain = world.store_entity(Position{0, 0, "a"});
  const Entity wide = world.store_entity(Position{0, 0, "a"}, Size{3, 2});
  const Entity empty = world.store_entity(Size{0, 0});
  EXPECT_EQ(entity_footprint(world, plain), (U32Pair{1, 1}));
  EXPECT_EQ(entity_footprint(world, wide), (U32Pair{3, 2}));
  // A stored zero size comes back unchanged; only an entity without a Size falls back to 1 by 1.
  // Callers decide what zero means: melee adjacency counts it as one cell, remove_blocking as
  // none.
  EXPECT_EQ(entity_footprint(world, empty), (U32Pair{0, 0}));
}

TEST(QueriesTest, MeleeAdjacencyCoversEveryCellOfAMultiCellFootprint) {
  GameWorld world = make_world();
  const Entity building = world.store_entity(Position{10, 5, "a"}, Size{3, 2});  // cells x 10..12, y 5..6
  const Entity flat = world.store_entity(Position{5, 5, "a"}, Size{0, 0});      // counts as 1 by 1
  // The last column lies at 2147483647 + 4294967295 - 1 = 6442450941. In 32 bits that sum wraps to
  // 2147483645, left of the first column, so the reach has to be worked out in a wider type.
  const Entity far_corner = world.store_entity(Position{kI32Max, kI32Max, "a"}, Size{kU32Max, kU32Max});
  struct Case {
    Entity target;
    std::int32_t x, y;
    bool adjacent;
  };
  // Reach is the footprint grown by one cell on each side, corners included. The building covers x
  // 10..12 and y 5..6, so x 9..13 and y 4..7 are adjacent: (13,7) is the far corner and still
  // counts, while (14,6) is one column too far. Standing on the footprint itself, as at (11,6),
  // counts too.
  const Case cases[] = {
      {building, 9, 4, true},    {building, 13, 7, true},  {building, 14, 6, false}, {building, 9, 8, false},
      {building, 11, 6, true},   {building, 13, 4, true},  {building, 8, 5, false},  {building, 11, 3, false},
      {flat, 6, 6, true},        {flat, 4, 4, true},       {flat, 7, 5, false},      {flat, 5, 5, true},
      {far_corner, kI32Max - 1, kI32Max - 1, true},        {far_corner, kI32Max - 2, kI32Max, false},
  };
  for (const Case& c : cases) {
    const Entity attacker = world.store_entity(Position{c.x, c.y, "a"});
    EXPECT_EQ(is_melee_adjacent(world, attacker, c.target), c.adjacent) << c.x << "," << c.y;
  }
  // Stands at (9,4), the cell that was adjacent in the first case, so the differing area alone
  // makes the answer false.
  const Entity elsewhere = world.store_entity(Position{9, 4, "b"});
  const Entity nowhere = world.store_entity(Name{"n", "n", ""});
  EXPECT_FALSE(is_melee_adjacent(world, elsewhere, building));
  EXPECT_FALSE(is_melee_adjacent(world, nowhere, building));
  // A missing position rules out adjacency on either side, attacker or target.
  EXPECT_FALSE(is_melee_adjacent(world, building, nowhere));
}

// ---- Home area ------------------------------------------------------------------------------

TEST(QueriesTest, HomeAreaIsThePlayersOwnIslandWhenItExists) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_ann", 10, 10);
  world.cartographer.set_owner("map_ann", "ann");
  world.cartographer.create_map("interior_1", 4, 4);
  // Ann's first entity in store order stands in an interior, yet her island is her home.
  world.store_entity(Position{1, 1, "interior_1"}, Owner{"ann"});
  world.store_entity(Position{1, 1, "map_ann"}, Owner{"ann"});
  EXPECT_EQ(find_player_area(world, "ann"), "map_ann");
}

TEST(QueriesTest, WithoutAnOwnedIslandTheFirstOwnedPositionedEntityGivesTheHomeArea) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_bob", 10, 10);
  // The map id contains the player's name, yet the recorded owner decides, so this map is not
  // Bob's home.
  world.cartographer.set_owner("map_bob", "someone else");
  world.store_entity(Owner{"bob"});                          // no position: not counted
  // Owners are compared whole: "bobby" begins with "bob" but does not match.
  world.store_entity(Position{0, 0, "z"}, Owner{"bobby"});   // another player
  world.store_entity(Position{0, 0, "b"}, Zone{}, Owner{"bob"});
  world.store_entity(Position{0, 0, "a"}, Pawn{}, Owner{"bob"});
  // Store order decides. "b" wins over "a", although "a" sorts first and belongs to a pawn.
  EXPECT_EQ(find_player_area(world, "bob"), "b");
  EXPECT_EQ(find_player_area(world, "carl"), std::nullopt);
  EXPECT_EQ(find_player_area(world, ""), std::nullopt);
}

// ---- Log labels ------------------------------------------------------------------------------

TEST(QueriesTest, LogLabelIsTheFullNameElseTheIdElseTheHandle) {
  GameWorld world = make_world();
  // create_entity returns the handle together with an id, while store_entity returns a handle
  // alone. That is why the bare pawn below falls through to to_string.
  const Entity named = world.create_entity(Name{"Ada Stone", "Ada", "Stone"}).first;
  auto [unnamed, id] = world.create_entity(Pawn{});
  const Entity bare = world.store_entity(Pawn{});
  EXPECT_EQ(pawn_log_label(world, named), "Ada Stone");
  EXPECT_EQ(pawn_log_label(world, unnamed), id);
  EXPECT_EQ(pawn_log_label(world, bare), to_string(bare));
}

// ---- Free cells next to a footprint ----------------------------------------------------------------

struct AdjacentCase {
  const char* what;
  std::int32_t x, y;
  std::uint32_t width, height;
  // The cell that candidates are measured against; it may lie off the map or on the footprint
  // itself.
  std::int32_t toward_x, toward_y;
  std::vector<I32Pair> blocked;
  // Empty when no neighbouring cell qualifies.
  std::optional<I32Pair> expected;
  std::optional<I32Pair> passed = std::nullopt;  // a cell a walk from another area crosses onto and steps off
};

TEST(QueriesTest, AdjacentFreeCellIsTheNearestNeighbourWithTiesToSmallerYThenX) {
  // Candidates are the cells in the ring around the footprint. In the tie across rows the
  // footprint covers 5..6 both ways and the target is (6,6): (7,6) and (6,7) are each one cell
  // away, and the smaller y picks (7,6). In the 32-bit case the gap from 18 to the smallest int32
  // is 2147483666, more than an int32 holds, so differences need a wider type before they are
  // compared.
  const AdjacentCase cases[] = {
      {"straight below", 5, 5, 1, 1, 5, 9, {}, I32Pair{5, 6}},
      {"tie on one row goes to the smaller x", 5, 5, 1, 1, 5, 9, {{5, 6}}, I32Pair{4, 6}},
      {"tie across rows goes to the smaller y", 5, 5, 2, 2, 6, 6, {}, I32Pair{7, 6}},
      {"footprint cells are never chosen", 5, 5, 2, 2, 5, 5, {}, I32Pair{5, 4}},
      {"zero size counts as one cell", 5, 5, 0, 0, 3, 3, {}, I32Pair{4, 4}},
      {"cells off the map are skipped", 0, 0, 1, 1, -5, -5, {}, I32Pair{1, 0}},
      {"surrounded by blocked cells", 5, 5, 1, 1, 0, 0,
       {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}, std::nullopt},
      {"a footprint covering the whole map", -1000000, -1000000, kU32Max, kU32Max, 0, 0, {}, std::nullopt},
      {"a footprint far beyond the map", kI32Max - 1, kI32Max - 1, 5, 5, 0, 0, {}, std::nullopt},
      {"distances beyond 32 bits still compare", 19, 19, 1, 1, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::min(), {}, I32Pair{18, 18}},
      {"the cell a crossing walk steps off is passed over", 5, 5, 1, 1, 5, 9, {}, I32Pair{4, 6}, I32Pair{5, 6}},
      {"it alone is open: none", 5, 5, 1, 1, 0, 0, {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {6, 6}},
       std::nullopt, I32Pair{5, 6}},
  };
  for (const AdjacentCase& c : cases) {
    // A fresh world for each case, so that blocked cells do not carry over to the next.
    GameWorld world = make_world();
    world.cartographer.create_map("a", 20, 20);
    for (const auto& [bx, by] : c.blocked) world.cartographer.set_blocking("a", bx, by, true);
    EXPECT_EQ(find_adjacent_walkable_footprint(world, c.x, c.y, c.width, c.height, "a", c.toward_x, c.toward_y,
                                               std::nullopt, c.passed),
              c.expected)
        << c.what;
  }
}

TEST(QueriesTest, AdjacentFreeCellSkipsWaterAndUnknownAreas) {
  GameWorld world = make_world();
  world.cartographer.create_map("a", 3, 3);
  world.cartographer.set_tiles("a", std::vector<std::vector<TileKind>>(3, std::vector<TileKind>(3, TileKind::Water)));
  // The centre is now the only dry cell, but it is the footprint itself and so no candidate: the
  // answer is none.
  world.cartographer.set_tile("a", 1, 1, TileKind::Grass);
  EXPECT_EQ(find_adjacent_walkable(world, "a", 1, 1, 0, 0), std::nullopt);
  // The only open neighbour is chosen even though it lies in the corner opposite the target (2,0).
  world.cartographer.set_tile("a", 0, 2, TileKind::Sand);
  EXPECT_EQ(find_adjacent_walkable(world, "a", 1, 1, 2, 0), (I32Pair{0, 2}));
  EXPECT_EQ(find_adjacent_walkable(world, "nowhere", 1, 1, 0, 0), std::nullopt);
}

// ---- Random free cell -----------------------------------------------------------------------------

TEST(QueriesTest, RandomFreeCellStaysWithinTwoStepsAndNeverOnItsOwnCell) {
  GameWorld world = make_world();
  world.cartographer.create_map("a", 20, 20);
  const Entity pawn = world.store_entity(Position{10, 10, "a"});
  std::set<I32Pair> seen;
  // Enough draws to make the count below dependable: with 24 equally likely cells, the chance of
  // missing a given one 2000 times is (23/24)^2000, about 10^-37.
  for (int i = 0; i < 2000; ++i) {
    const std::optional<I32Pair> cell = pick_random_walkable(world, pawn);
    // ASSERT leaves the test on failure, so the lines below may dereference cell.
    ASSERT_TRUE(cell.has_value());
    ASSERT_LE(std::abs(cell->first - 10), 2);
    ASSERT_LE(std::abs(cell->second - 10), 2);
    ASSERT_NE(*cell, (I32Pair{10, 10}));
    seen.insert(*cell);
  }
  EXPECT_EQ(seen.size(), 24u);  // every cell of the 5 by 5 square but the centre turns up
  EXPECT_FALSE(world.rng.borrowed);
}

TEST(QueriesTest, RandomFreeCellIsNoneWhenNothingNearbyIsFree) {
  GameWorld world = make_world();
  // The map's single cell is the pawn's own, which is never a choice.
  world.cartographer.create_map("a", 1, 1);
  const Entity alone = world.store_entity(Position{0, 0, "a"});
  // Two steps further right would pass the largest int32, so the search square must not be
  // computed by plain 32-bit addition.
  const Entity at_the_edge = world.store_entity(Position{kI32Max, kI32Max, "a"});
  const Entity nowhere = world.store_entity(Pawn{});
  EXPECT_EQ(pick_random_walkable(world, alone), std::nullopt);
  EXPECT_EQ(pick_random_walkable(world, at_the_edge), std::nullopt);
  EXPECT_EQ(pick_random_walkable(world, nowhere), std::nullopt);
}

// ---- Clearing blocked cells ------------------------------------------------------------------------

TEST(QueriesTest, RemoveBlockingClearsTheFootprintOnlyAndDropsTheMarker) {
  GameWorld world = make_world();
  world.cartographer.create_map("a", 20, 20);
  const Entity building = world.store_entity(Position{2, 3, "a"}, Size{3, 2}, Blocking{});
  // Blocks a rim one cell wide around the footprint, which covers x 2..4 and y 3..4, so clearing a
  // row or column too many shows up as well as one too few.
  for (std::int32_t y = 2; y <= 5; ++y) {
    for (std::int32_t x = 1; x <= 5; ++x) world.cartographer.set_blocking("a", x, y, true);
  }
  // Lies inside the footprint: clearing the block must leave the cell's movement cost alone.
  world.cartographer.set_movement_cost("a", 3, 3, 7);
  remove_blocking(world, building);
  for (std::int32_t y = 2; y <= 5; ++y) {
    for (std::int32_t x = 1; x <= 5; ++x) {
      const bool footprint = x >= 2 && x <= 4 && y >= 3 && y <= 4;
      EXPECT_EQ(world.cartographer.is_marked_blocked("a", x, y), !footprint) << x << "," << y;
    }
  }
  EXPECT_FALSE(world.ecs.has<Blocking>(building));
  EXPECT_EQ(world.cartographer.movement_cost_at("a", 3, 3), 7u);
}

TEST(QueriesTest, RemoveBlockingWithAZeroSizeOrNoPositionOnlyDropsTheMarker) {
  GameWorld world = make_world();
  world.cartographer.create_map("a", 20, 20);
  world.cartographer.set_blocking("a", 5, 5, true);
  // One zero side is enough to leave no cells, so the blocked cell at the entity's position stays
  // blocked while the marker goes.
  const Entity flat = world.store_entity(Position{5, 5, "a"}, Size{0, 3}, Blocking{});
  const Entity carried = world.store_entity(Blocking{});
  remove_blocking(world, flat);
  remove_blocking(world, carried);
  EXPECT_TRUE(world.cartographer.is_marked_blocked("a", 5, 5));
  EXPECT_FALSE(world.ecs.has<Blocking>(flat));
  EXPECT_FALSE(world.ecs.has<Blocking>(carried));
}

TEST(QueriesTest, RemoveBlockingOfAHugeFootprintClearsOnlyItsCellsOnTheMap) {
  struct Case {
    std::uint32_t side;
    bool far_corner_cleared;
  };
  // The largest size that counts reaches the map's far corner; from 2^31 on a size gives no
  // cells, as everywhere a footprint is marked.
  for (const Case& c : {Case{kU32Max / 2, true}, Case{kU32Max / 2 + 1, false}, Case{kU32Max, false}}) {
    SCOPED_TRACE(c.side);
    GameWorld world = make_world();
    world.cartographer.create_map("a", 20, 20);
    world.cartographer.set_blocking("a", 19, 19, true);
    world.cartographer.set_blocking("a", 3, 3, true);
    // With the side 2147483647 the last column is 3 + 2147483647 - 1 = 2147483649, past the int32
    // range, so the end needs a wider type. The square also holds about 4.6 * 10^18 cells, so the
    // work must be cut down to the map's 20 by 20 rather than visit each one.
    const Entity huge = world.store_entity(Position{3, 4, "a"}, Size{c.side, c.side}, Blocking{});
    remove_blocking(world, huge);
    EXPECT_EQ(world.cartographer.is_marked_blocked("a", 19, 19), !c.far_corner_cleared);
    EXPECT_TRUE(world.cartographer.is_marked_blocked("a", 3, 3));  // above the footprint
    EXPECT_FALSE(world.ecs.has<Blocking>(huge));
  }
}

// ---- Yields ------------------------------------------------------------------------------------------

registry::Registry bush_registry() {
  registry::EntityDef bush;
  bush.id = "Bush";
  // The chances leave nothing to luck: a line without a chance is kept, 1.0 wins every draw and
  // 0.0 wins none. Rare stands before Twig to show that a lost draw skips its own line and does
  // not end the list.
  bush.harvest_yields = {{"Berry", 2, std::nullopt}, {"Seed", 1, 1.0f}, {"Rare", 1, 0.0f}, {"Twig", 4, std::nullopt}};
  bush.chop_yields = {{"Log", 3, std::nullopt}};
  registry::EntityDef coin;
  coin.id = "Coin";
  // The one uncertain line, used by the test that counts wins over many rolls.
  coin.mine_yields = {{"Gold", 1, 0.5f}};
  registry::Registry registry;
  registry.entities.emplace("Bush", bush);
  registry.entities.emplace("Coin", coin);
  return registry;
}

TEST(QueriesTest, YieldsKeepLinesWithoutChanceOrWinningTheirDrawInListOrder) {
  GameWorld world = make_world(bush_registry());
  const Entity bush = world.store_entity(EntityType("Bush"));
  // Its type has no definition in the registry, which gives an empty list just as having no type
  // does.
  const Entity unknown = world.store_entity(EntityType("Nothing"));
  const Entity untyped = world.store_entity(Name{});
  using Yields = std::vector<MaterialCount>;
  EXPECT_EQ(get_yields(world, bush, "harvest"),
            (Yields{{EntityType("Berry"), 2}, {EntityType("Seed"), 1}, {EntityType("Twig"), 4}}));
  EXPECT_EQ(get_yields(world, bush, "chop"), (Yields{{EntityType("Log"), 3}}));
  EXPECT_EQ(get_yields(world, bush, "mine"), Yields{});
  // Action names are matched with their case, so the capital H finds nothing.
  EXPECT_EQ(get_yields(world, bush, "Harvest"), Yields{});
  EXPECT_EQ(get_yields(world, unknown, "harvest"), Yields{});
  EXPECT_EQ(get_yields(world, untyped, "harvest"), Yields{});
  EXPECT_FALSE(world.rng.borrowed);
}

TEST(QueriesTest, AnEvenChanceYieldsAboutHalfTheTime) {
  GameWorld world = make_world(bush_registry());
  const Entity coin = world.store_entity(EntityType("Coin"));
  int kept = 0;
  constexpr int kRolls = 4000;
  // Coin has a single mine line, so each call returns zero or one entries and the sizes add up to
  // the number of wins.
  for (int i = 0; i < kRolls; ++i) kept += static_cast<int>(get_yields(world, coin, "mine").size());
  // About 2000 wins are expected, with a standard deviation near 32. The bounds of 1600 and 2400
  // lie more than twelve deviations away, so a fair draw practically never fails here.
  EXPECT_GT(kept, kRolls * 4 / 10);
  EXPECT_LT(kept, kRolls * 6 / 10);
}

}  // namespace queries_test
}  // namespace ormela::world
