/*
 * Checks island generation from its small steps up to whole islands: smoothing a land mask,
 * turning it into tiles, picking random cells, then placing trees, resources and colonists in a
 * world. The whole-island tests seed the world's generator before the island is made, so one seed
 * gives one island and the expected cells can be written down. Blocking handlers are registered as
 * well, and the tests read the resulting blocked cells and the path groups to judge where
 * colonists stand. Two tests hook entity creation to change the map after resources have begun to
 * appear and before the colonists come.
 */
#include "colony/island_gen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "events/blocking.hpp"
#include "world/faction_ownership.hpp"
#include "utils/fatal_error.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::colony {
namespace island_gen_test {

using world::Entity;
using world::GameWorld;

// Sprite and render size are the same for all definitions, since these tests look at cells and
// counts. What matters is whether a kind blocks its cell or is a pawn.
registry::EntityDef def(std::string id, bool blocking = false, bool pawn = false) {
  registry::EntityDef d;
  d.id = id;
  d.display_name = id;
  d.sprite = {1, 2};
  d.render = {1, 1, 1};
  d.blocking = blocking;
  d.is_pawn = pawn;
  return d;
}

// Builds the definitions generation asks for, leaving out the one named by the argument. The test
// on missing definitions uses that; the default leaves nothing out.
registry::Registry island_content(std::string_view without = {}) {
  registry::Registry r;
  std::vector<registry::EntityDef> defs = {def("Tree", true), def("TreeAlt2", true), def("Rocks", true),
                                           def("Colonist", false, true)};
  for (const ResourceRow& row : kIslandResources) {
    // Rocks is already in the list as a blocking kind. The other resource rows are added as
    // non-blocking, so only trees and rocks carry the blocking flag.
    if (row.def != "Rocks") defs.push_back(def(std::string(row.def)));
  }
  for (registry::EntityDef& d : defs) {
    if (d.id == without) continue;
    // Copied before the definition is moved from in the call below; otherwise the key could be
    // read from an emptied string.
    std::string id = d.id;
    r.entities.emplace(std::move(id), std::move(d));
  }
  return r;
}

// The world takes its Events when it is constructed, so the blocking handlers are added here
// beforehand. The tests that ask whether a cell is blocked depend on them.
world::Events island_events() {
  world::Events events;
  events::blocking::register_handlers(events);
  return events;
}

// Only the first of the seed bytes varies, which gives 256 different generators. The test over
// three hundred islands therefore fills its seed bytes itself.
utils::ChaChaRng seeded(std::uint8_t seed) {
  std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> bytes{};
  bytes[0] = seed;
  return utils::ChaChaRng(bytes);
}

// A world with the island content and the blocking behaviour, its generator seeded.
struct IslandWorld {
  explicit IslandWorld(std::uint8_t seed, std::string_view without = {})
      : world(island_content(without), island_events()) {
    // Must happen before an island is made, because generation draws from this generator and the
    // fixed cells in the tests hold only for their seed.
    world.rng.generator = seeded(seed);
  }
  GameWorld world;
};

// Groups the cells of one area by entity type, in the order the entities are visited. Repeated
// cells are kept, so a caller can find two things on one cell by comparing the list with a set.
std::map<std::string, std::vector<I32Pair>> cells_by_kind(GameWorld& world, const std::string& area) {
  std::map<std::string, std::vector<I32Pair>> out;
  world.ecs.each<Position, EntityType>([&](Entity, const Position& p, EntityType& t) {
    if (p.area == area) out[t.str()].push_back({p.x, p.y});
  });
  return out;
}

// Gives 0 on the outermost ring and grows inwards. On the 48 by 36 map, (46, 20) gives min(46, 1,
// 20, 15) = 1.
std::int32_t edge_distance(I32Pair c) {
  return std::min({c.first, kIslandWidth - 1 - c.first, c.second, kIslandHeight - 1 - c.second});
}

// A generator whose every draw is as high as it can be.
struct HighRng {
  // Stays just below 1, since a unit draw does not reach 1 itself.
  double next_unit_double() { return 0.999999; }
  template <class T>
  T uniform_int(T, T hi) {
    // The lower bound is ignored and the answer never changes. The generator holds no state, so
    // using it twice repeats the same draws.
    return hi;
  }
};

// Covers both sides of the two thresholds: land needs 4 land neighbours to stay, and water needs 5
// to turn into land. With exactly 4, a cell keeps what it was.
TEST(IslandMaskTest, SmoothingKeepsOrTurnsCellsByTheirLandNeighbours) {
  struct Case {
    bool centre_land;
    int neighbours;  // land cells among the 8 around (5, 5)
    bool land_after;
  };
  const std::vector<Case> cases = {{true, 3, false}, {true, 4, true}, {false, 4, false}, {false, 5, true}, {true, 8, true}};
  // The pairs are x then y, while the mask is indexed by row first, hence the swapped use of
  // second and first below.
  const std::vector<I32Pair> around = {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}};
  for (const Case& c : cases) {
    LandMask mask{};
    mask[5][5] = c.centre_land;
    // Takes the first cells of the list; which ones they are makes no difference, because only
    // their number counts.
    for (int i = 0; i < c.neighbours; ++i) mask[around[i].second][around[i].first] = true;
    EXPECT_EQ(count_land_neighbors(mask, 5, 5), c.neighbours);
    EXPECT_EQ(smooth_grid(mask)[5][5], c.land_after) << c.centre_land << " " << c.neighbours;
  }
  LandMask full{};
  for (auto& row : full) row.fill(true);
  EXPECT_EQ(count_land_neighbors(full, 0, 0), 3);  // outside counts as water
  // Column 47 is the last one, so three of the eight neighbours lie outside and 5 remain. In the
  // corner above, five lie outside and 3 remain.
  EXPECT_EQ(count_land_neighbors(full, 47, 20), 5);
}

TEST(IslandMaskTest, SandIsTheShoreAndGrassIsInland) {
  LandMask mask{};
  // A block of 5 by 5 land cells, x from 20 to 24 and y from 10 to 14, with water all round.
  for (std::int32_t y = 10; y <= 14; ++y) {
    for (std::int32_t x = 20; x <= 24; ++x) mask[y][x] = true;
  }
  mask[12][22] = true;
  mask[10][20] = false;  // a notch: (21, 11) now touches water only diagonally
  const TileGrid grid = tiles_from_land_mask(mask);
  EXPECT_EQ(grid[12][22], TileKind::Grass);
  // The four direct neighbours of (21, 11) are land and only the diagonal (20, 10) is water, so
  // this fails if the shore test looks at four sides instead of eight.
  EXPECT_EQ(grid[11][21], TileKind::Sand);
  // One cell further on, x 21 to 23 and y 10 to 12 are all land, so the notch no longer reaches
  // it.
  EXPECT_EQ(grid[11][22], TileKind::Grass);
  EXPECT_EQ(grid[10][21], TileKind::Sand);
  EXPECT_EQ(grid[10][20], TileKind::Water);
  EXPECT_EQ(grid[0][0], TileKind::Water);
}

TEST(IslandMaskTest, TheRectangleIsGrassInSandInTwoRingsOfWater) {
  const TileGrid grid = fallback_rectangular_tiles();
  ASSERT_EQ(grid.size(), 36u);
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    // Asserted and not just expected, because the loop below indexes the row up to the island's
    // width.
    ASSERT_EQ(grid[y].size(), 48u);
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      const std::int32_t e = edge_distance({x, y});
      // Rings 0 and 1 are water, ring 2 is sand and the rest is grass. Ring 2 touches ring 1 and
      // ring 3 does not, which agrees with the shore rule for masks.
      const TileKind expected = e < 2 ? TileKind::Water : e == 2 ? TileKind::Sand : TileKind::Grass;
      ASSERT_EQ(grid[y][x], expected) << x << "," << y;
    }
  }
}

TEST(IslandMaskTest, EvenTheHighestDrawsLeaveTheCentralDisc) {
  // Within 11.25 cells of the centre the land chance exceeds 1, so every mask has that disc and
  // reaches the land minimum whatever the draws.
  HighRng rng;
  LandMask mask = generate_island_mask(rng);
  apply_water_rim_to_mask(mask);
  EXPECT_GE(land_tile_count(mask), kIslandMinLandCells);
  EXPECT_TRUE(mask[18][24]);
  // Row 18, column 24 is the centre. Ten cells east is inside the 11.25 disc and must be land,
  // while thirteen cells east is outside it and must be water with the highest draws.
  EXPECT_TRUE(mask[18][24 + 10]);
  EXPECT_FALSE(mask[18][24 + 13]);
  const TileGrid grid = build_island_tile_grid(rng);
  // The repeated draws make the two results comparable. Equality shows that the grid is the
  // generated mask with its water rim turned into tiles, and not the rectangle, which has grass
  // where this mask has water at column 37.
  EXPECT_EQ(grid, tiles_from_land_mask(mask));
  EXPECT_EQ(grid[18][24], TileKind::Grass);
}

// Tries the cases where no cell can be returned first, then checks two hundred successful picks
// against the margin, the predicate and the search distance.
TEST(IslandPickTest, MarginsAndPredicates) {
  const TileGrid grid = fallback_rectangular_tiles();
  utils::ChaChaRng rng(std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes>{});
  // Accepts all cells, so the refusals just below can come only from the margin.
  auto any = [](std::int32_t, std::int32_t) { return true; };
  EXPECT_FALSE(pick_random_land_tile_if(grid, 0, 96, rng, any));
  EXPECT_FALSE(pick_random_land_tile_if(grid, -1, 96, rng, any));
  // A margin of 18 on 36 rows would need a row from 18 to 17.
  EXPECT_FALSE(pick_random_land_tile_if(grid, 18, 96, rng, any));  // no row left between the margins
  // A predicate that never holds must end with no cell; the search may not go on until one is
  // found.
  EXPECT_FALSE(pick_random_land_tile_if(grid, 5, 96, rng, [](std::int32_t, std::int32_t) { return false; }));
  for (int i = 0; i < 200; ++i) {
    // With margin 5, columns 5 to 42 and rows 5 to 30 remain, which is grass throughout on this
    // rectangle.
    const auto cell = pick_random_land_tile_if(grid, 5, 96, rng, [](std::int32_t x, std::int32_t) { return x % 2 == 0; });
    ASSERT_TRUE(cell);
    EXPECT_GE(edge_distance(*cell), 5);
    EXPECT_EQ(cell->first % 2, 0);
    const auto near = pick_random_land_tile_near(grid, {3, 3}, CellFlags{}, rng);
    // No result is allowed here, because (3, 3) is close to the corner and an attempt may land on
    // unusable cells.
    if (near) {
      EXPECT_GE(near->first, 3);
      EXPECT_GE(near->second, 3);
      // The search reaches 5 cells in straight distance: an offset of (3, 4) gives 25 and is
      // allowed, (4, 4) gives 32 and is not.
      EXPECT_LE((near->first - 3) * (near->first - 3) + (near->second - 3) * (near->second - 3), 25);
    }
  }
  CellFlags all_used{};
  for (auto& row : all_used) row.fill(true);
  // (20, 20) has grass all around within reach, so the flags for used cells are the only reason
  // for finding nothing.
  EXPECT_FALSE(pick_random_land_tile_near(grid, {20, 20}, all_used, rng));
}

// Checks rules that must hold for any draw, on six seeds: the map's size and owner, the shore, the
// minimum of land, and the margins, limits and cells of trees and resources.
TEST(IslandTest, GeneratedIslandsFollowTheLayoutRules) {
  for (std::uint8_t seed = 0; seed < 6; ++seed) {
    IslandWorld world_fixture(seed);
    GameWorld& world = world_fixture.world;
    const Entity faction = world::find_or_create_faction(world, "ann", "ann");
    // No colonists are passed, which keeps the entities to trees and resources and is confirmed by
    // the last check of the loop.
    const std::string area = init_island_for_new_player(world, faction, "ann", "", {});
    ASSERT_EQ(area, "map_ann");
    const world::Carte& map = *world.cartographer.get_map(area);
    EXPECT_EQ(map.width, 48u);
    EXPECT_EQ(map.height, 36u);
    EXPECT_EQ(map.display_name, "ann's Island");
    EXPECT_EQ(map.owner_id, "ann");
    ASSERT_EQ(map.grid.size(), 36u);

    std::size_t land = 0;
    for (std::int32_t y = 0; y < kIslandHeight; ++y) {
      ASSERT_EQ(map.grid[y].size(), 48u);
      for (std::int32_t x = 0; x < kIslandWidth; ++x) {
        const TileKind t = map.grid[y][x];
        ASSERT_TRUE(t == TileKind::Water || t == TileKind::Sand || t == TileKind::Grass);
        // The outermost ring has to be water. The neighbour reads below rely on it, since land on
        // the edge would have neighbours outside the grid.
        if (edge_distance({x, y}) == 0) {
          EXPECT_EQ(t, TileKind::Water) << x << "," << y;
        }
        if (t == TileKind::Water) continue;
        ++land;
        bool touches_water = false;
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            if (map.grid[y + dy][x + dx] == TileKind::Water) touches_water = true;
          }
        }
        // Works in both directions: sand that touches no water fails, and so does grass that
        // touches it, diagonals included.
        EXPECT_EQ(t == TileKind::Sand, touches_water) << x << "," << y;
      }
    }
    EXPECT_GE(land, kIslandMinLandCells);

    const auto kinds = cells_by_kind(world, area);
    // Both kinds are put together because the upper limit and the rule of one tree per cell apply
    // to them jointly.
    std::vector<I32Pair> trees;
    for (const char* tree : {"Tree", "TreeAlt2"}) {
      // An island may have only one of the two kinds, so a missing one is not an error.
      if (kinds.contains(tree)) trees.insert(trees.end(), kinds.at(tree).begin(), kinds.at(tree).end());
    }
    EXPECT_GT(trees.size(), 0u);
    EXPECT_LE(trees.size(), kTreeTarget);
    EXPECT_EQ(std::set<I32Pair>(trees.begin(), trees.end()).size(), trees.size()) << "one tree per cell";
    for (const I32Pair& t : trees) {
      EXPECT_GE(edge_distance(t), 3);
      EXPECT_NE(map.grid[t.second][t.first], TileKind::Water);
    }
    // The resource checks below look cells up here, because no resource may share a cell with a
    // tree.
    const std::set<I32Pair> tree_cells(trees.begin(), trees.end());
    for (const ResourceRow& row : kIslandResources) {
      ASSERT_TRUE(kinds.contains(std::string(row.def))) << row.def;
      const std::vector<I32Pair>& cells = kinds.at(std::string(row.def));
      EXPECT_GE(cells.size(), 1u) << row.def;
      // The row's count is an upper limit: the test accepts fewer pieces, but at least one of each
      // kind must have been placed.
      EXPECT_LE(cells.size(), static_cast<std::size_t>(row.count)) << row.def;
      for (const I32Pair& c : cells) {
        EXPECT_GE(edge_distance(c), row.margin) << row.def;
        EXPECT_NE(map.grid[c.second][c.first], TileKind::Water) << row.def;
        EXPECT_FALSE(tree_cells.contains(c)) << row.def << " on a tree";
      }
    }
    const std::vector<I32Pair>& rocks = kinds.at("Rocks");
    // Only rocks are required to have a cell each. The other resources do not block, and the test
    // does not forbid two of them on one cell.
    EXPECT_EQ(std::set<I32Pair>(rocks.begin(), rocks.end()).size(), rocks.size()) << "rocks block each other";
    EXPECT_FALSE(kinds.contains("Colonist"));
  }
}

// Equal seeds must give equal tiles, equal entities in the same order and the same colonist cells,
// which anything outside the generator influencing the island would upset.
TEST(IslandTest, SameGeneratorSameIsland) {
  IslandWorld a_fixture(3);
    GameWorld& a = a_fixture.world;
  IslandWorld b_fixture(3);
    GameWorld& b = b_fixture.world;
  const Entity fa = world::find_or_create_faction(a, "x", "x");
  const Entity fb = world::find_or_create_faction(b, "x", "x");
  init_island_for_faction(a, fa, "x", "x Camp", 2);
  init_island_for_faction(b, fb, "x", "x Camp", 2);
  EXPECT_EQ(a.cartographer.get_map("map_x")->grid, b.cartographer.get_map("map_x")->grid);
  EXPECT_EQ(cells_by_kind(a, "map_x"), cells_by_kind(b, "map_x"));
  // Comparing the next draw shows that both runs left the generator in the same state, even where
  // an extra draw had no visible effect.
  EXPECT_EQ(a.rng.generator.next_u64(), b.rng.generator.next_u64());

  IslandWorld c_fixture(4);
    GameWorld& c = c_fixture.world;
  init_island_for_faction(c, world::find_or_create_faction(c, "x", "x"), "x", "x Camp", 2);
  // Guards against the opposite mistake: if the seed were ignored, the comparisons above would
  // still pass.
  EXPECT_NE(a.cartographer.get_map("map_x")->grid, c.cartographer.get_map("map_x")->grid);
}

TEST(IslandTest, ColonistsStandInARowWithTheirNamesAndSprites) {
  IslandWorld world_fixture(1);
    GameWorld& world = world_fixture.world;
  const Entity faction = world::find_or_create_faction(world, "ann", "ann");
  // The two numbers are the sprite asked for. {14, 7} is kept, while {9, 3}, {12, 8} and {15, 1}
  // come back as {10, 1}. So 9 and 15 are out of range for the first number and 8 for the second,
  // and one bad number replaces the whole pair.
  const std::vector<ColonistSetup> setups = {
      {"Ada", "Lind", 9, 3}, {"Bo", "Ek", 12, 8}, {"Cy", "Ny", 14, 7}, {"Di", "", 10, 1}, {"Ed", "Oy", 15, 1}};
  init_island_for_new_player(world, faction, "ann", "Rock Bay", setups);
  EXPECT_EQ(world.cartographer.get_map("map_ann")->display_name, "Rock Bay");

  struct Expected {
    I32Pair cell;
    std::string full;
    U32Pair sprite;
  };
  // The row starts at x = 12 and advances by 2 at y = 15, so the fifth colonist stands at 12 + 4 *
  // 2 = 20.
  const std::vector<Expected> expected = {{{12, 15}, "Ada Lind", {10, 1}},
                                          {{14, 15}, "Bo Ek", {10, 1}},
                                          {{16, 15}, "Cy Ny", {14, 7}},
                                          {{18, 15}, "Di", {10, 1}},
                                          {{20, 15}, "Ed Oy", {10, 1}}};
  std::vector<Entity> pawns = world.ecs.collect<Pawn>();
  // The loop indexes both lists together, so their lengths must agree. It also relies on the pawns
  // being collected in the order of the setups.
  ASSERT_EQ(pawns.size(), expected.size());
  for (std::size_t i = 0; i < pawns.size(); ++i) {
    const Position& p = *world.ecs.get<Position>(pawns[i]);
    EXPECT_EQ(I32Pair(p.x, p.y), expected[i].cell);
    EXPECT_EQ(p.area, "map_ann");
    EXPECT_EQ(world.ecs.get<Name>(pawns[i])->full, expected[i].full);
    const Render& r = *world.ecs.get<Render>(pawns[i]);
    EXPECT_EQ(U32Pair(r.sprite_x, r.sprite_y), expected[i].sprite) << expected[i].full;
    // A colonist carries its allegiance twice, as the owner's id string and as a link to the
    // faction entity, and both must match.
    EXPECT_EQ(world.ecs.get<Owner>(pawns[i])->id, "ann");
    EXPECT_EQ(world.ecs.get<world::FactionMember>(pawns[i])->faction, faction);
  }
}

TEST(IslandTest, NoColonistOrItemStartsOnABlockedCellOrShutAwayFromTheOtherColonists) {
  // Three hundred islands, each with a full row of colonists: the row crosses trees, rocks and, near
  // its east end, water.
  constexpr std::uint32_t kSeeds = 300;
  std::size_t moved = 0;
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GameWorld world(island_content(), island_events());
    std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> bytes{};
    // Writes the number's four bytes, lowest first: 299 becomes 43 and 1, then two zeros. Seeds
    // above 255 therefore stay distinct.
    for (std::size_t i = 0; i < sizeof seed; ++i) bytes[i] = static_cast<std::uint8_t>(seed >> (8 * i));
    world.rng.generator = utils::ChaChaRng(bytes);
    const auto count = static_cast<std::uint32_t>(kMaxColonists);
    const std::string area =
        init_island_for_faction(world, world::find_or_create_faction(world, "x", "x"), "x", "x Camp", count);

    std::vector<I32Pair> colonists;
    std::vector<std::string> on_blocked;
    world.ecs.each<Position, EntityType>([&](Entity e, const Position& p, const EntityType& type) {
      // Such an entity is what blocks the cell, so finding its own cell blocked is no failure.
      if (world.ecs.has<Blocking>(e)) return;  // a tree or a rock stands on its own cell
      if (world.cartographer.is_blocking(area, p.x, p.y)) {
        on_blocked.push_back(type.str() + " at (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
      }
      if (world.ecs.has<Pawn>(e)) colonists.push_back({p.x, p.y});
    });
    // front() is evaluated only when the check fails, and the list then has an entry.
    EXPECT_TRUE(on_blocked.empty()) << on_blocked.size() << ", first: " << on_blocked.front();
    ASSERT_EQ(colonists.size(), count);
    EXPECT_EQ(std::set<I32Pair>(colonists.begin(), colonists.end()).size(), colonists.size()) << "one to a cell";
    for (std::size_t i = 0; i < colonists.size(); ++i) {
      // Compares with the cell the colonist would get in an undisturbed row, 2 cells apart, and
      // counts those that were placed elsewhere.
      if (colonists[i] != I32Pair{kColonistRowX + kColonistRowStep * static_cast<std::int32_t>(i), kColonistRowY}) {
        ++moved;
      }
      // Checking each colonist against the first is enough: if all can be joined with the first,
      // they can be joined with one another.
      EXPECT_FALSE(world::path_ruled_out(colonists.front(), colonists[i], area, world.cartographer))
          << "colonist " << i << " at (" << colonists[i].first << "," << colonists[i].second
          << ") cannot walk to the first";
    }
  }
  // Without a single moved colonist, the checks above would pass without having tried the search
  // for another cell.
  EXPECT_GT(moved, 0u) << "some row cells were taken: the table tries what it is meant to";
}

TEST(IslandTest, AColonistWhoseRowCellIsTakenStartsOnTheNearestOpenCell) {
  // Seed 1's island, with the first colonist's cell and those east of it walled off by rocks.
  IslandWorld world_fixture(1);
  GameWorld& world = world_fixture.world;
  const Entity faction = world::find_or_create_faction(world, "ann", "ann");
  init_island_for_faction(world, faction, "ann", "A", 3);
  std::vector<I32Pair> plain;
  world.ecs.each<Pawn, Position>([&](Entity, const Pawn&, const Position& p) { plain.push_back({p.x, p.y}); });
  // The fixed cells further down hold only while seed 1 leaves these three open. Stopping here
  // points to a changed island and not to a wrong placement.
  ASSERT_EQ(plain, (std::vector<I32Pair>{{12, 15}, {14, 15}, {16, 15}})) << "the row is open on this island";

  IslandWorld again_fixture(1);
  GameWorld& again = again_fixture.world;
  // The same island once more, with the first colonist's cell marked blocked before the colonists
  // come: generation draws the same, and only the colonists' cells can differ.
  struct MarkRowCell {
    static void on_create(GameWorld& w, Entity e, world::Payload&) {
      const Position* p = w.ecs.get<Position>(e);
      // The hook sees the creation of other entities too, including ones without a position or
      // type, so both are checked first. It runs again for each FlowerSeed, which merely marks the
      // same cell once more.
      if (p != nullptr && w.ecs.has<EntityType>(e) && *w.ecs.get<EntityType>(e) == "FlowerSeed") {
        w.cartographer.set_blocking(p->area, 12, 15, true);
      }
    }
  };
  // Has to be registered before the island is made. It works only as long as a FlowerSeed is
  // created before the colonists are.
  again.events.on(world::Event::on_create, "Mark", MarkRowCell::on_create);
  init_island_for_faction(again, world::find_or_create_faction(again, "ann", "ann"), "ann", "A", 3);
  std::vector<I32Pair> cells;
  again.ecs.each<Pawn, Position>([&](Entity, const Pawn&, const Position& p) { cells.push_back({p.x, p.y}); });
  ASSERT_EQ(cells.size(), 3u);
  // The other two must keep their row cells: moving one colonist may not shift the rest of the
  // row.
  EXPECT_EQ(cells[1], (I32Pair{14, 15}));
  EXPECT_EQ(cells[2], (I32Pair{16, 15}));
  EXPECT_FALSE(again.cartographer.is_blocking("map_ann", cells[0].first, cells[0].second));
  // As near its row cell as any open cell the others can walk to.
  const auto distance = [](I32Pair a, I32Pair b) { return std::max(std::abs(a.first - b.first), std::abs(a.second - b.second)); };
  // Starts above any distance on the map, which is at most 47.
  std::int32_t nearest = kIslandWidth;
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) {
      // Blocked cells and those held by the other two colonists could not have been chosen.
      if (again.cartographer.is_blocking("map_ann", x, y) || I32Pair{x, y} == cells[1] || I32Pair{x, y} == cells[2]) {
        continue;
      }
      // A nearer cell cut off from the second colonist must not count, since the placement is
      // meant to skip it too.
      if (world::path_ruled_out(cells[1], {x, y}, "map_ann", again.cartographer)) continue;
      nearest = std::min(nearest, distance({x, y}, {12, 15}));
    }
  }
  // Compares distances and not cells, because several open cells may be equally near.
  EXPECT_EQ(distance(cells[0], {12, 15}), nearest) << "(" << cells[0].first << "," << cells[0].second << ")";
  EXPECT_FALSE(world::path_ruled_out(cells[1], cells[0], "map_ann", again.cartographer));
}

TEST(IslandTest, ColonistsStartOnTheMainLandWhenTheCentreIsAWalledInCell) {
  // Seed 1's island with its centre cell open but walled in on its four sides (the corner rule
  // shuts it), and the colonists' row cells blocked, so that each colonist must be placed by the
  // search: none may start in the centre's pocket.
  static constexpr std::int32_t kWalledColonists = 4;
  IslandWorld world_fixture(1);
  GameWorld& world = world_fixture.world;
  struct WallInCentre {
    static void on_create(GameWorld& w, Entity e, world::Payload&) {
      const Position* p = w.ecs.get<Position>(e);
      // Leaves the map alone until a FlowerSeed appears, which happens before colonists are
      // placed. Repeats set the same cells to the same values.
      if (p == nullptr || !w.ecs.has<EntityType>(e) || *w.ecs.get<EntityType>(e) != "FlowerSeed") return;
      const auto cx = static_cast<std::int32_t>(kIslandCentreX);
      const auto cy = static_cast<std::int32_t>(kIslandCentreY);
      // Opened explicitly, as a tree or rock may have taken the centre. The pocket must be an open
      // cell, or the search would pass over it for the wrong reason.
      w.cartographer.set_blocking(p->area, cx, cy, false);
      for (const I32Pair& side : {I32Pair{cx - 1, cy}, I32Pair{cx + 1, cy}, I32Pair{cx, cy - 1}, I32Pair{cx, cy + 1}}) {
        w.cartographer.set_blocking(p->area, side.first, side.second, true);
      }
      for (std::int32_t i = 0; i < kWalledColonists; ++i) {
        // With its row cell blocked, no colonist can be placed without a search.
        w.cartographer.set_blocking(p->area, kColonistRowX + kColonistRowStep * i, kColonistRowY, true);
      }
    }
  };
  world.events.on(world::Event::on_create, "Wall", WallInCentre::on_create);
  const Entity faction = world::find_or_create_faction(world, "ann", "ann");
  const std::string area = init_island_for_faction(world, faction, "ann", "A", kWalledColonists);
  std::size_t open_cells = 0;
  for (std::int32_t y = 0; y < kIslandHeight; ++y) {
    for (std::int32_t x = 0; x < kIslandWidth; ++x) open_cells += !world.cartographer.is_blocking(area, x, y);
  }
  std::size_t colonists = 0;
  world.ecs.each<Pawn, Position>([&](Entity, const Pawn&, const Position& at) {
    ++colonists;
    std::size_t reached = 0;
    for (std::int32_t y = 0; y < kIslandHeight; ++y) {
      for (std::int32_t x = 0; x < kIslandWidth; ++x) {
        // Adds 1 for an open cell that the path groups do not rule out from where this colonist
        // stands.
        reached += !world.cartographer.is_blocking(area, x, y) &&
                   !world::path_ruled_out({at.x, at.y}, {x, y}, area, world.cartographer);
      }
    }
    // More than half of the open cells must be within reach. Two separate regions cannot both hold
    // more than half, so this also puts all the colonists on the same one. From the walled centre
    // only a single cell could be reached.
    EXPECT_GT(reached * 2, open_cells) << "colonist at (" << at.x << "," << at.y << ") reaches " << reached << " of "
                                       << open_cells << " open cells";
  });
  // The check on reach runs once per colonist, so this makes sure that it ran at all and for all
  // four.
  EXPECT_EQ(colonists, static_cast<std::size_t>(kWalledColonists));
}

TEST(IslandTest, FactionIslandHasAtLeastOneColonist) {
  struct Case {
    std::uint32_t requested;
    std::size_t spawned;
  };
  // A request for none is raised to one colonist, and larger requests are met exactly.
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {3, 3}}) {
    IslandWorld world_fixture(2);
    GameWorld& world = world_fixture.world;
    const Entity faction = world::find_or_create_faction(world, "npc:b", "npc:b Camp");
    EXPECT_EQ(init_island_for_faction(world, faction, "npc:b", "npc:b Camp", c.requested), "map_npc:b");
    const std::vector<Entity> pawns = world.ecs.collect<Pawn>();
    ASSERT_EQ(pawns.size(), c.spawned);
    for (Entity pawn : pawns) {
      // The caller gives only a number here, so generation has to supply the names itself.
      EXPECT_FALSE(world.ecs.get<Name>(pawn)->first.empty());
      const Position& at = *world.ecs.get<Position>(pawn);
      EXPECT_FALSE(world.cartographer.is_blocking(at.area, at.x, at.y)) << at.x << "," << at.y;
    }
    EXPECT_EQ(world.cartographer.get_map("map_npc:b")->display_name, "npc:b Camp");
  }
}

TEST(IslandTest, ASecondIslandReplacesTheMapAndKeepsTheOldEntities) {
  IslandWorld world_fixture(5);
    GameWorld& world = world_fixture.world;
  const Entity faction = world::find_or_create_faction(world, "ann", "ann");
  init_island_for_faction(world, faction, "ann", "First", 1);
  // Counted between the two islands. The second adds its entities to those of the first, so the
  // total must grow.
  const std::size_t before = world.ecs.size();
  init_island_for_faction(world, faction, "ann", "Second", 1);
  EXPECT_EQ(world.cartographer.get_map("map_ann")->display_name, "Second");
  EXPECT_GT(world.ecs.size(), before);
  // Both islands use the area id "map_ann", so the second takes the place of the first in the list
  // of maps.
  EXPECT_EQ(world.cartographer.maps().size(), 1u);
}

// A new island's path groups are worked out when it is made, for the map as its trees, resources
// and colonists left it, and they rule out what no walk can reach.
TEST(IslandTest, ANewIslandsPathGroupsAreReadyForItsFinalMap) {
  IslandWorld fixture(2);
  GameWorld& world = fixture.world;
  init_island_for_faction(world, world::find_or_create_faction(world, "x", "x"), "x", "x Camp", 3);
  // Held by reference, so the later reads of map_version see the live value and not a copy.
  const world::AreaCells& cells = *world.cartographer.area_cells("map_x");
  // The groups carry the version of the map they were worked out for. Equal versions mean that
  // they describe the map as it now stands.
  EXPECT_EQ(cells.groups.version, cells.map_version);
  const std::uint64_t version = cells.map_version;
  EXPECT_TRUE(world::path_ruled_out({24, 18}, {0, 0}, "map_x", world.cartographer));  // the corner is sea
  // Asking about a path must not change the map's version, which would make the groups look
  // outdated.
  EXPECT_EQ(cells.map_version, version);
}

// Generation reports a missing definition by throwing a FatalError, not by leaving the kind out.
TEST(IslandTest, MissingDefinitionsAreFatal) {
  struct Case {
    std::string_view missing;
    std::string message;
  };
  // Covers a tree, a resource and the colonist. The first two share one message and the colonist
  // has its own, so the texts show which lookup failed.
  for (const Case& c : std::vector<Case>{{"TreeAlt2", "entity def"}, {"FlowerSeed", "entity def"}, {"Colonist", "Colonist def"}}) {
    IslandWorld world_fixture(0, c.missing);
    GameWorld& world = world_fixture.world;
    const Entity faction = world::find_or_create_faction(world, "ann", "ann");
    try {
      // One colonist is requested so that the colonist's definition is needed as well.
      init_island_for_faction(world, faction, "ann", "A", 1);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.missing << " missing did not fail";
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace island_gen_test
}  // namespace ormela::colony
