/*
 * Checks how a pawn picks a target: the rules for scores, ownership, knowledge, work ticks and
 * reach first, then the searches built on them. Most tests place a few pawns and things in a small
 * world and compare an answer with one worked out by hand. Scan states the search rules again as a
 * slow walk over the filed entities, and the last test holds the real searches against it in a
 * random world that changes between rounds. Ties matter in both: equal scores go to the pawn's own
 * area first, then to the entity that comes first in store order.
 */
#include "jobs/target_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../support/plain_walks.hpp"
#include "../support/planner_world.hpp"
#include "world/job_events.hpp"
#include "jobs/tasks/claims.hpp"

namespace ormela::jobs {
namespace target_search_test {

using world::Entity;
using world::NearestTarget;

using world::GameWorld;

// A world with two maps joined by nothing until a test links them; every behaviour registered, so
// sight and skills come from their real handlers.
struct SearchWorld : testing::PlannerWorld {
  // Maps of 300 by 300 leave room for things far outside the usual sight of 10, so a test can tell
  // what is known by sight from what is known by designation or stockpile.
  SearchWorld() : PlannerWorld({{"map_a", 300, 300}, {"map_b", 300, 300}}) {}

  // Joins the two corner cells. A test that undoes the link has to name these same cells.
  void link() { world.cartographer.add_portal("map_a", {0, 0}, "map_b", {0, 0}); }

  // A pawn at the cell with this sight (none: no `Eyes`) and owner (none: no `Owner`).
  Entity pawn(std::int32_t x, std::int32_t y, std::optional<std::uint32_t> sight = 10,
              std::optional<std::string> owner = "ana", const std::string& area = "map_a") {
    const Entity e = world.spawn_raw(Position{x, y, area}, Pawn{}).first;
    if (sight) {
      world.ecs.insert(e, Eyes{*sight});
    } else {
      // Removed outright, so the pawn has no `Eyes` whatever the spawn gave it. That differs from
      // a sight of 0: without eyes a sight-based search finds nothing, with sight 0 it still finds
      // owned designations and stockpiled things.
      world.ecs.remove<Eyes>(e);
    }
    if (owner) world.ecs.insert(e, Owner{*owner});
    return e;
  }
  Entity food(std::int32_t x, std::int32_t y, const std::string& area = "map_a") {
    return world.spawn_raw(Position{x, y, area}, Edible{10.0}).first;
  }
  // The thing is edible as well as designated, so one entity can serve both the edible searches
  // and the searches by designation.
  Entity designated(std::int32_t x, std::int32_t y, DesignationKind kind, std::string owner,
                    const std::string& area = "map_a") {
    return world.spawn_raw(Position{x, y, area}, Edible{10.0}, Designated{kind, std::move(owner)}).first;
  }
  // The position is the corner with the smallest x and y, and the zone covers w by h cells from
  // there. The owner is "bo" while pawns default to "ana", so a thing found through the stockpile
  // shows that its owner plays no part.
  Entity stockpile(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, const std::string& area = "map_a") {
    return world.spawn_raw(Position{x, y, area}, Zone{ZoneType::Stockpile, w, h, false}, Owner{"bo"}).first;
  }
  Entity leisure(std::int32_t x, std::int32_t y, double quality, const std::string& area = "map_a") {
    return world.spawn_raw(Position{x, y, area}, LeisureItem{quality}).first;
  }
  // Built on pawn() without an owner, so designations and ownership stay out of the combat tests.
  // Being hostile and having vitality are what decide there.
  Entity fighter(std::int32_t x, std::int32_t y, bool hostile, const std::string& area = "map_a") {
    const Entity e = pawn(x, y, 10, std::nullopt, area);
    world.ecs.insert(e, Vitality{100.0, 100.0});
    if (hostile) world.ecs.insert(e, Hostile{});
    return e;
  }
};

// Drops the cell and the score, for tests that care just about which entity was chosen. No target
// stays no target, so it can be compared with std::nullopt.
std::optional<Entity> found(const std::optional<NearestTarget>& t) {
  return t ? std::optional<Entity>(t->entity) : std::nullopt;
}

// ---- Rules --------------------------------------------------------------------------------------

TEST(TargetSearchTest, ScoresInThePawnsOwnAreaAreTheSquaredDistanceWithoutWrapping) {
  // The walks through portals are route_walk's (its test); here the pawn's own area.
  const AreaWalk here{"map_a", {10, 10}, 0.0, 0};
  struct Case {
    I32Pair target;
    std::int64_t score;
  };
  // Offsets of 3 and 4 give 9 + 16 = 25 on either side of the pawn, so the sign does not matter.
  // In the last case the offset is 2147483637, whose square still fits a signed 64-bit score and
  // must come out exact.
  const std::vector<Case> cases = {
      {{10, 10}, 0},
      {{13, 14}, 25},
      {{7, 6}, 25},
      {{std::numeric_limits<std::int32_t>::max(), 10}, 4611685971182747769},
  };
  for (const Case& c : cases) EXPECT_EQ(target_score(here, c.target), c.score) << c.target.first;

  // Cells at opposite ends of the 32-bit range: each square fits 64 bits unsigned, but neither it
  // nor the sum fits the score, which holds at the largest value instead of wrapping.
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The offset is 4294967295 on both axes in the first pair, so even the unsigned sum of the
  // squares would overflow. The second pair has it on one axis, which checks the limit on a single
  // square.
  const std::vector<std::pair<I32Pair, I32Pair>> extremes = {
      {{kLow, kLow}, {kHigh, kHigh}},
      {{kHigh, 0}, {kLow, 0}},
  };
  // Scored in both directions, because the offset changes its sign when the two ends are swapped.
  for (const auto& [a, b] : extremes) {
    EXPECT_EQ(target_score(AreaWalk{"map_a", a, 0.0, 0}, b), kMax) << a.first << "," << a.second;
    EXPECT_EQ(target_score(AreaWalk{"map_a", b, 0.0, 0}, a), kMax);
  }
  // A target stores its score in 32 bits: a larger one is held at the 32-bit maximum, a smaller
  // one such as 10025 passes unchanged.
  EXPECT_EQ(stored_score(4611685971182747769), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(stored_score(10025), 10025);
}

// An absent `Owner` and an `Owner` with the empty id are different things: the first lets anybody
// work the target, the second admits just the pawn whose own id is empty.
TEST(TargetSearchTest, OwnersMatchDesignationsAndOwnedTargetsWithTheEmptyIdStandingForNone) {
  SearchWorld w;
  const Entity unowned = w.world.spawn_raw(Position{1, 1, "map_a"}).first;
  const Entity anas = w.world.spawn_raw(Position{2, 1, "map_a"}, Owner{"ana"}).first;
  const Entity blank = w.world.spawn_raw(Position{3, 1, "map_a"}, Owner{""}).first;
  struct Case {
    std::string_view owner;
    Entity target;
    bool workable;
  };
  for (const Case& c : {Case{"ana", unowned, true}, Case{"ana", anas, true}, Case{"bo", anas, false},
                        Case{"", anas, false}, Case{"", blank, true}, Case{"ana", blank, false}}) {
    EXPECT_EQ(pawn_can_work_target(w.world, c.owner, c.target), c.workable) << c.owner << " " << c.target.index;
  }
  // A designation is taken by an exact match of ids. A pawn with the empty id gets no access to
  // what "ana" marked, and matches a designation that carries the empty id.
  EXPECT_TRUE(pawn_can_take_designation(Designated{DesignationKind::Chop, "ana"}, "ana"));
  EXPECT_FALSE(pawn_can_take_designation(Designated{DesignationKind::Chop, "ana"}, ""));
  EXPECT_TRUE(pawn_can_take_designation(Designated{DesignationKind::Chop, ""}, ""));

  const Entity tree = w.designated(5, 5, DesignationKind::Chop, "ana");
  // Kind and owner must both match, and an entity with no designation at all answers false. The
  // three refusals below each break one of these conditions.
  EXPECT_TRUE(is_designated_for(w.world, tree, DesignationKind::Chop, "ana"));
  EXPECT_FALSE(is_designated_for(w.world, tree, DesignationKind::Mine, "ana"));
  EXPECT_FALSE(is_designated_for(w.world, tree, DesignationKind::Chop, "bo"));
  EXPECT_FALSE(is_designated_for(w.world, unowned, DesignationKind::Chop, "ana"));
}

TEST(TargetSearchTest, APawnKnowsOfOwnedDesignationsStockpiledThingsAndWhatIsInSight) {
  SearchWorld w;
  w.stockpile(40, 40, 3, 2);  // cells 40..42 by 40..41, whoever owns it
  // All three things are spawned at (0, 0), but target_is_discoverable is given the position to
  // judge as an argument. One entity can therefore stand in for many places in the cases below.
  const Entity anas = w.designated(0, 0, DesignationKind::Haul, "ana");
  const Entity bos = w.designated(0, 0, DesignationKind::Haul, "bo");
  const Entity plain = w.food(0, 0);
  struct Case {
    const char* name;
    Entity target;
    Position at;
    std::uint32_t sight;
    bool known;
  };
  // Sight is a square, not a circle: from (10, 10) the cell (20, 15) is 10 and 5 away, the larger
  // offset is 10, and sight 10 reaches it although the straight line is longer than 11. At (21,
  // 10) the offset is 11 and the thing is unknown. Sight 0 does not even cover the pawn's own
  // cell.
  const std::vector<Case> cases = {
      {"own designation, far, no sight", anas, {200, 200, "map_b"}, 0, true},
      {"another owner's designation, far", bos, {200, 200, "map_a"}, 10, false},
      {"in a stockpile, far", plain, {42, 41, "map_a"}, 10, true},
      {"just outside the stockpile", plain, {43, 41, "map_a"}, 10, false},
      {"stockpile of another area", plain, {42, 41, "map_b"}, 10, false},
      {"at the edge of sight", plain, {20, 15, "map_a"}, 10, true},
      {"one past it", plain, {21, 10, "map_a"}, 10, false},
      {"sight 0 on the pawn's own cell", plain, {10, 10, "map_a"}, 0, false},
      {"in sight range but another area", plain, {10, 10, "map_b"}, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(target_is_discoverable(w.world, c.target, c.at, "ana", "map_a", 10, 10, c.sight), c.known) << c.name;
  }
}

TEST(TargetSearchTest, WorkTicksScaleWithTheSkillRoundHalfAwayFromZeroAndNeverFallBelowOne) {
  SearchWorld w;
  const Entity master = w.pawn(0, 0);
  Skills skills;
  skills.xp.insert_or_assign("Mine", 100000);  // the floor: 0.55
  w.world.ecs.insert(master, skills);
  const Entity novice = w.pawn(1, 0);
  struct Case {
    Entity pawn;
    double base;
    std::uint32_t ticks;
  };
  // For the master 40 * 0.55 = 22, 6 * 0.55 = 3.3 gives 3, and 0.55 rounds up to 1. The novice
  // works at factor 1, so 2.5 shows the rounding: half to even would give 2. Negative and
  // not-a-number bases end at 1 tick, and a base too large for 32 bits is held at the maximum.
  const std::vector<Case> cases = {
      {master, 40, 22},  {master, 6, 3},     {master, 1, 1},  {master, 0, 1},      {novice, 12, 12},
      {novice, 2.5, 3},  {novice, -5, 1},    {novice, 1e12, std::numeric_limits<std::uint32_t>::max()},
      {novice, std::nan(""), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skill_scaled_work_ticks(w.world, c.pawn, c.base, "Mine"), c.ticks) << c.base;
  }
  EXPECT_EQ(skill_scaled_work_ticks(w.world, master, 40, "Chop"), 40u) << "only the asked skill counts";
}

TEST(TargetSearchTest, TheApproachTileIsTheFreeNeighbourNearestThePawnOrElseTheOrigin) {
  SearchWorld w;
  const Entity pawn = w.pawn(20, 10);
  // A pawn with no `Position`. It shows what approach_tile and footprint_of answer when there is
  // no place to measure from.
  const Entity nowhere = w.world.spawn_raw(Pawn{}).first;
  struct Case {
    const char* name;
    Entity pawn;
    Footprint footprint;
    I32Pair tile;
  };
  // The 2x2 footprint covers 10..11 on both axes, so from (20, 10) the tile (12, 10) at 64 beats
  // (12, 11) at 65. Measured from (0, 0), the tiles (10, 9) and (9, 10) tie at 181 and the smaller
  // y wins. The diagonal (9, 9) would be nearer at 162, so corners do not count as neighbours.
  const std::vector<Case> cases = {
      {"beside a 1x1 target, toward the pawn", pawn, {"map_a", 10, 10, 1, 1}, {11, 10}},
      {"beside a 2x2 footprint", pawn, {"map_a", 10, 10, 2, 2}, {12, 10}},
      {"a pawn without position looks from the origin (smaller y, then x)", nowhere, {"map_a", 10, 10, 1, 1}, {10, 9}},
      {"every neighbour blocks: the origin", pawn, {"nowhere", 4, 5, 1, 1}, {4, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(approach_tile(w.world, c.pawn, c.footprint), c.tile) << c.name;

  // A `Size` widens the footprint beyond one cell. An entity without a position gets the empty
  // area name and a single cell at (0, 0) rather than an error.
  const Entity big = w.world.spawn_raw(Position{3, 4, "map_b"}, Size{2, 3}).first;
  EXPECT_EQ(footprint_of(w.world, big), (Footprint{"map_b", 3, 4, 2, 3}));
  EXPECT_EQ(footprint_of(w.world, nowhere), (Footprint{"", 0, 0, 1, 1}));
}

// ---- find_nearest ------------------------------------------------------------------------------

TEST(TargetSearchTest, ATargetInAnotherAreaScoresTheWalkThroughThePortalPlusTenThousand) {
  SearchWorld w;
  // The portal lies 3 and 4 cells from the pawn at (100, 100), a walk of length 5. Sight is 200
  // below, so everything in map_a that this test places is seen.
  w.world.cartographer.add_portal("map_a", {103, 104}, "map_b", {0, 0});
  const Entity pawn = w.pawn(100, 100, 200);
  // 5 cells to the portal, then 1 from the arrival cell: 36 + 10000, whatever the cells' numbers
  // on their two maps.
  const Entity there = w.food(0, 1, "map_b");
  w.world.ecs.insert(there, Designated{DesignationKind::Haul, "ana"});  // known in another area
  // 100 cells straight to the east: 100 * 100 = 10000, just under the walk through the portal.
  const Entity at_100 = w.food(200, 100);
  EXPECT_EQ(found(find_nearest_edible(w.world, pawn, {})), at_100) << "10000 beats 10036";
  w.world.ecs.remove<Edible>(at_100);
  // 100 * 100 + 6 * 6 = 10036, the same score as the food beyond the portal. With the scores
  // equal, the order in which areas are searched decides.
  const Entity tied = w.food(200, 106);
  const std::optional<NearestTarget> tie = find_nearest_edible(w.world, pawn, {});
  ASSERT_TRUE(tie);
  EXPECT_EQ(*tie, (NearestTarget{tied, 200, 106, "map_a", 10036})) << "10036 each: the pawn's own area comes first";
  w.world.ecs.remove<Edible>(tied);
  EXPECT_EQ(*find_nearest_edible(w.world, pawn, {}), (NearestTarget{there, 0, 1, "map_b", 10036}));
  // Food on the arrival cell itself is no target: the walk steps off that cell as it crosses.
  w.world.ecs.remove<Edible>(there);
  const Entity on_arrival = w.food(0, 0, "map_b");
  w.world.ecs.insert(on_arrival, Designated{DesignationKind::Haul, "ana"});
  EXPECT_FALSE(find_nearest_edible(w.world, pawn, {}).has_value());
}

// Both foods lie 2 cells from the pawn, one on each side, so each scores 4 and distance cannot
// choose between them.
TEST(TargetSearchTest, AmongEqualScoresTheFirstInStoreOrderWins) {
  SearchWorld w;
  const Entity pawn = w.pawn(10, 10);
  const Entity first = w.food(12, 10);
  const Entity second = w.food(8, 10);
  // Store order is the order of indices. If the second food had the smaller index, the
  // expectations below would test something else, so the test stops here.
  ASSERT_LT(first.index, second.index);
  EXPECT_EQ(found(find_nearest_edible(w.world, pawn, {})), first);
  EXPECT_EQ(found(find_nearest_edible(w.world, pawn, {first})), second) << "an excluded target is skipped";
}

TEST(TargetSearchTest, WhatTheSearchSkipsAndWhatItStillFinds) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> sight;
    std::optional<std::string> owner;
    // Places what the case needs; answers the target expected, or the pawn when none is.
    std::function<Entity(SearchWorld&, Entity pawn)> place;
  };
  // Each case changes one condition. A case where nothing should be found returns the pawn itself,
  // which works as a marker because a pawn is never its own target.
  const std::vector<Case> cases = {
      {"no eyes: not even an owned designation", std::nullopt, "ana",
       [](SearchWorld& s, Entity p) {
         s.designated(11, 10, DesignationKind::Haul, "ana");
         return p;
       }},
      {"sight 0 still finds an owned designation far away", 0, "ana",
       [](SearchWorld& s, Entity) { return s.designated(250, 250, DesignationKind::Haul, "ana"); }},
      {"sight 0 finds a stockpiled item", 0, "ana", [](SearchWorld& s, Entity) { return s.food(31, 31); }},
      {"sight 0 does not see the item next to it", 0, "ana",
       [](SearchWorld& s, Entity p) {
         s.food(11, 10);
         return p;
       }},
      {"a target the pawn itself claimed", 10, "ana",
       [](SearchWorld& s, Entity p) {
         // The claim is the pawn's own, yet the food is skipped: the search looks at whether a
         // target is claimed, not by whom.
         tasks::claim_if_free(s.world, s.food(11, 10), p);
         return p;
       }},
      {"the pawn itself is never its own target", 10, "ana",
       [](SearchWorld& s, Entity p) {
         // The pawn becomes edible at distance 0, a score nothing could beat if the search did not
         // leave the searching pawn out.
         s.world.ecs.insert(p, Edible{1.0});
         return p;
       }},
      {"out of sight and not designated", 10, "ana",
       [](SearchWorld& s, Entity p) {
         s.food(100, 100);
         return p;
       }},
      {"a pawn without owner takes the designations of nobody", 10, std::nullopt,
       [](SearchWorld& s, Entity) { return s.designated(150, 150, DesignationKind::Haul, ""); }},
      {"... and not those of an owner", 10, std::nullopt,
       [](SearchWorld& s, Entity p) {
         s.designated(150, 150, DesignationKind::Haul, "ana");
         return p;
       }},
      {"an unlinked area is never searched", 10, "ana",
       [](SearchWorld& s, Entity p) {
         s.designated(1, 1, DesignationKind::Haul, "ana", "map_b");
         return p;
       }},
  };
  for (const Case& c : cases) {
    SearchWorld s;
    // Covers cells 30..31 on both axes, so the food at (31, 31) in the stockpile case is just
    // inside. It is there in each case, and the others place their things outside it.
    s.stockpile(30, 30, 2, 2);
    const Entity pawn = s.pawn(10, 10, c.sight, c.owner);
    const Entity expected = c.place(s, pawn);
    const std::optional<Entity> want = expected == pawn ? std::nullopt : std::optional<Entity>(expected);
    // The same question asked three ways: without a candidate class, through the edible search,
    // and as a plain yes or no. They must agree, or a planner could be told that food exists and
    // then fail to find it.
    EXPECT_EQ(found(find_nearest(s.world, pawn, {}, std::nullopt, filter_edible)), want) << c.name;
    EXPECT_EQ(found(find_nearest_edible(s.world, pawn, {})), want) << c.name << " (from the index)";
    EXPECT_EQ(has_edible_target(s.world, pawn), want.has_value()) << c.name << " (whether there is any)";
  }
}

TEST(TargetSearchTest, ATargetIsOutOfReachOnlyWhenNoWalkCanGetOntoItOrNextToIt) {
  // map_a: a river down column 20; one cell ringed by rocks at (10, 40); map_b is joined
  // to map_a at (0, 0) (this side of the river) and to map_c at (10, 10) (past a wall in map_b).
  testing::PlannerWorld w({{"map_a", 60, 60}, {"map_b", 30, 30}, {"map_c", 10, 10}, {"map_d", 10, 10}});
  // The water runs the full 60 rows of the map, so there is no way round the river and crossing it
  // is the one route between the sides.
  for (std::int32_t y = 0; y < 60; ++y) w.world.cartographer.set_tile("map_a", 20, y, TileKind::Water);
  // Blocks the eight cells around (10, 40), corners included, and leaves the middle free. A walk
  // cannot slip in diagonally.
  for (std::int32_t y = 39; y <= 41; ++y) {
    for (std::int32_t x = 9; x <= 11; ++x) {
      if (x != 10 || y != 40) w.world.cartographer.set_blocking("map_a", x, y, true);
    }
  }
  // The wall fills column 5 from edge to edge. The portal from map_a arrives at (0, 0) on the near
  // side, while the one to map_c is at (10, 10) on the far side, so map_c is linked but cannot be
  // walked to.
  for (std::int32_t y = 0; y < 30; ++y) w.world.cartographer.set_blocking("map_b", 5, y, true);
  w.world.cartographer.add_portal("map_a", {0, 0}, "map_b", {0, 0});
  w.world.cartographer.add_portal("map_b", {10, 10}, "map_c", {1, 1});
  const Position here{5, 5, "map_a"};
  struct Case {
    const char* name;
    Footprint target;
    bool out;
  };
  // Standing next to a target is enough. The wide target at x 19 covers 19..21 and its column 19
  // is on the near bank, so it can be reached. The one at x 21 covers 21..23, and the cells beside
  // it toward the pawn are water. A rock of the ring blocks its own cell but has free cells
  // outside.
  const std::vector<Case> cases = {
      {"an item this side of the river", {"map_a", 15, 30, 1, 1}, false},
      {"an item across the river", {"map_a", 25, 30, 1, 1}, true},
      {"a target on the river bank", {"map_a", 19, 30, 1, 1}, false},
      {"a wide target reaching over the river", {"map_a", 19, 10, 3, 2}, false},
      {"a wide target just across the river", {"map_a", 21, 10, 3, 2}, true},
      {"a target inside a ring of rocks", {"map_a", 10, 40, 1, 1}, true},
      {"a rock of the ring, worked from outside", {"map_a", 9, 39, 1, 1}, false},
      {"an item through a portal", {"map_b", 3, 3, 1, 1}, false},
      {"an item through a portal, behind a wall", {"map_b", 8, 3, 1, 1}, true},
      {"an area whose portal lies behind a wall", {"map_c", 4, 4, 1, 1}, true},
      {"an area no portal leads to", {"map_d", 4, 4, 1, 1}, true},
      {"an area without a map", {"nowhere", 4, 4, 1, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(target_out_of_reach(w.world, here, c.target), c.out) << c.name;
  // From the far side of the river the answers turn around.
  const Position there{30, 30, "map_a"};
  EXPECT_FALSE(target_out_of_reach(w.world, there, Footprint{"map_a", 25, 30, 1, 1}));
  EXPECT_TRUE(target_out_of_reach(w.world, there, Footprint{"map_a", 15, 30, 1, 1}));
}

// The target is designated for the pawn's owner, so it is known in any area. What changes between
// the three searches is just the portal link, and an answer kept from before a change would fail
// here.
TEST(TargetSearchTest, LinkingAndUnlinkingAreasChangesWhatASearchReaches) {
  SearchWorld w;
  const Entity pawn = w.pawn(5, 5);
  const Entity there = w.designated(1, 1, DesignationKind::Chop, "ana", "map_b");
  EXPECT_FALSE(find_nearest_designated(w.world, pawn, {}, DesignationKind::Chop));
  w.link();
  EXPECT_EQ(found(find_nearest_designated(w.world, pawn, {}, DesignationKind::Chop)), there);
  // Names the map_b end first, while link() added the portal from the map_a end. The removal must
  // still stop the walk that starts in map_a.
  w.world.cartographer.remove_portal_link("map_b", {0, 0}, "map_a", {0, 0});
  EXPECT_FALSE(find_nearest_designated(w.world, pawn, {}, DesignationKind::Chop));
}

TEST(TargetSearchTest, OnlyHostilePawnsAreAttackableByPeacefulOnesWhileHostilesAttackAnyPawnWithVitality) {
  SearchWorld w;
  // The four fighters end up in one row at x 10, 11, 14 and 16, all within sight 10 of each other,
  // so the nearest one follows from the x values alone.
  const Entity colonist = w.fighter(10, 10, false);
  const Entity other_colonist = w.fighter(11, 10, false);
  EXPECT_FALSE(find_nearest_attackable_pawn(w.world, colonist, {})) << "two peaceful pawns never fight";
  const Entity wolf = w.fighter(14, 10, true);
  const Entity bear = w.fighter(16, 10, true);
  // The wolf is 4 cells from the colonist and the bear 6. From the wolf the bear is 2 away, nearer
  // than the other colonist at 3.
  EXPECT_EQ(found(find_nearest_attackable_pawn(w.world, colonist, {})), wolf);
  EXPECT_EQ(found(find_nearest_attackable_pawn(w.world, wolf, {})), bear) << "a hostile one attacks hostile ones too";
  EXPECT_EQ(found(find_nearest_attackable_pawn(w.world, bear, {})), wolf);
  tasks::claim_if_free(w.world, bear, colonist);
  EXPECT_EQ(found(find_nearest_attackable_pawn(w.world, wolf, {})), bear)
      << "a claimed pawn is still found: several may fight one";
  w.world.ecs.get<Vitality>(other_colonist)->current = 0.0;
  EXPECT_EQ(found(find_nearest_attackable_pawn(w.world, wolf, {bear})), other_colonist)
      << "vitality 0 is still attackable until the pawn leaves the world";
  // With the bear and the other colonist excluded, the first colonist is the last pawn the wolf
  // could attack. Taking its vitality away therefore has to leave nothing.
  w.world.ecs.remove<Vitality>(colonist);
  EXPECT_FALSE(find_nearest_attackable_pawn(w.world, wolf, {bear, other_colonist})) << "no vitality: not attackable";
}

TEST(TargetSearchTest, AHostilePawnInAStockpileIsFoundBeyondSightButOnlyInThePawnsOwnArea) {
  // A fight is walked step by step inside one area: a hostile beyond a portal is no target.
  SearchWorld w;
  // The link and the stockpile in map_b make the pawn there both reachable and known. Without them
  // it would be missed for another reason, and the test would not show that a fight stays in one
  // area.
  w.link();
  w.stockpile(40, 40, 5, 5);
  w.stockpile(40, 40, 5, 5, "map_b");
  const Entity colonist = w.fighter(5, 5, false);
  const Entity across = w.fighter(42, 42, true, "map_b");
  EXPECT_FALSE(find_nearest_attackable_pawn(w.world, colonist, {})) << "the wolf across the portal";
  const Entity wolf = w.fighter(43, 43, true);
  // The wolf is 38 cells away on each axis, far beyond sight 10, so it is known through the
  // stockpile alone. Its score is 38 * 38 + 38 * 38 = 2888.
  EXPECT_EQ(*find_nearest_attackable_pawn(w.world, colonist, {}), (NearestTarget{wolf, 43, 43, "map_a", 38 * 38 * 2}));
  // The wolf at (43, 43) stands in a stockpile and so would be known from map_b as well. It is
  // refused for the same reason as the colonist: it is in another area.
  EXPECT_FALSE(find_nearest_attackable_pawn(w.world, across, {})) << "nor, for it, the colonist";
}

// ---- The other searches ------------------------------------------------------------------------

TEST(TargetSearchTest, ANearestSearchLooksAtWhatLiesNearThePawnNotAtEverythingInTheArea) {
  // Food in a row on both sides of the pawn, the farthest made first, so that in store order every
  // item is nearer than the one before: a search that walked them all in that order would ask the
  // filter about each one. Nearest first, it asks about the few of the pawn's own block of cells.
  SearchWorld w;
  // Sight 300 takes in the whole row, so the number of things the filter is asked about is not
  // kept low by sight.
  const Entity pawn = w.pawn(150, 150, 300);
  std::optional<Entity> nearest;
  // 140 steps with an item on each side make 280, at x 10 to 290. The farthest go first, which is
  // the worst order for a search that follows the store.
  for (std::int32_t d = 140; d >= 1; --d) {
    const Entity east = w.food(150 + d, 150);
    w.food(150 - d, 150);
    if (d == 1) nearest = east;  // of the two at distance 1, the first made
  }
  std::size_t asked = 0;
  // Captures the counter by reference and counts each call before it answers, so refused
  // candidates would count too.
  auto counted = [&](const GameWorld& g, Entity, Entity c, std::string_view, const Position&) {
    ++asked;
    return g.ecs.has<Edible>(c);
  };
  EXPECT_EQ(found(find_nearest(w.world, pawn, {}, world::CandidateClass::Edible, counted)), nearest);
  // The food lies in a single row, so a block of cells holds at most kSide of it. The bound allows
  // two blocks' worth and stays independent of how long the row is.
  EXPECT_LE(asked, 2 * static_cast<std::size_t>(world::CellBlocks::kSide)) << "of 280 items";
  EXPECT_EQ(found(find_nearest_edible(w.world, pawn, {})), nearest);
}

TEST(TargetSearchTest, TheTileSetSearchLooksOnlyAtItsCellsWithoutSight) {
  SearchWorld w;
  w.link();  // the cells of map_b are reachable
  // Has no eyes on purpose: this search takes its cells from the caller and does not ask what the
  // pawn can see.
  const Entity blind = w.pawn(10, 10, std::nullopt);
  const Entity nowhere = w.world.spawn_raw(Pawn{}).first;
  // One cell from the pawn but not in the set. It would win at once if the search looked beyond
  // the given cells.
  const Entity near_off_set = w.food(11, 10);
  const Entity on_set = w.food(50, 10);
  const Entity other_area = w.food(3, 3, "map_b");
  TileSet tiles;
  tiles["map_a"].insert(world::pack_cell(50, 10));
  tiles["map_b"].insert(world::pack_cell(3, 3));
  // The listed food is 40 cells away, 40 * 40 = 1600, and beats the one in map_b, which pays 10000
  // for the portal.
  EXPECT_EQ(*find_nearest_in_tileset(w.world, blind, {}, tiles, world::CandidateClass::Edible, filter_edible),
            (NearestTarget{on_set, 50, 10, "map_a", 1600}));
  EXPECT_EQ(found(find_nearest_in_tileset(w.world, blind, {on_set}, tiles, std::nullopt, filter_edible)), other_area);
  // A pawn without a position has nowhere to measure from, and an empty set has no cells to look
  // at. Both give no target.
  EXPECT_FALSE(find_nearest_in_tileset(w.world, nowhere, {}, tiles, std::nullopt, filter_edible));
  EXPECT_FALSE(find_nearest_in_tileset(w.world, blind, {}, TileSet{}, std::nullopt, filter_edible));

  // By type: the same cells, only the entities of the type.
  w.world.ecs.insert(near_off_set, EntityType("Wood"));
  w.world.ecs.insert(other_area, EntityType("Wood"));
  const auto wood = [](const GameWorld& g, Entity, Entity c, std::string_view, const Position&) {
    const EntityType* type = g.ecs.get<EntityType>(c);
    return type != nullptr && *type == "Wood";
  };
  EXPECT_EQ(found(find_nearest_in_tileset(w.world, blind, {}, tiles, CandidateSource::of_type("Wood"), wood)),
            other_area);
  EXPECT_FALSE(find_nearest_in_tileset(w.world, blind, {}, tiles, CandidateSource::of_type("Stone"), wood));
}

// The score is the quality, less the squared walk divided by 50, less 100 for each portal crossed.
// The highest score wins, unlike in the nearest searches, where the lowest does.
TEST(TargetSearchTest, TheBestLeisureItemWeighsQualityAgainstDistance) {
  SearchWorld w;
  w.world.cartographer.add_portal("map_a", {100, 103}, "map_b", {0, 0});
  const Entity pawn = w.pawn(100, 100, 50);
  const Entity good_far = w.leisure(120, 100, 10.0);   // 10 - 400 / 50 = 2
  const Entity modest_near = w.leisure(110, 100, 5.0);  // 5 - 100 / 50 = 3
  const std::optional<LeisureTarget> best = find_best_leisure(w.world, pawn, {});
  ASSERT_TRUE(best);
  EXPECT_EQ(*best, (LeisureTarget{modest_near, 110, 100, 3.0, "map_a"}));
  EXPECT_EQ(find_best_leisure(w.world, pawn, {modest_near})->entity, good_far);

  // Known through a stockpile, 3 cells to the portal and 2 beyond: 103.5 - 25 / 50 - 100 = 3.
  const Entity elsewhere = w.leisure(2, 0, 103.5, "map_b");
  // A one-cell stockpile right under the item makes it known from map_a, since sight does not
  // reach into another area.
  w.stockpile(2, 0, 1, 1, "map_b");
  EXPECT_EQ(find_best_leisure(w.world, pawn, {})->entity, modest_near) << "3 does not beat 3";
  // One more point of quality lifts the score from 3 to 4, enough to beat the near item. At an
  // equal score the item in the pawn's own area had kept its place.
  w.world.ecs.insert(elsewhere, LeisureItem{104.5});
  EXPECT_EQ(*find_best_leisure(w.world, pawn, {}), (LeisureTarget{elsewhere, 2, 0, 4.0, "map_b"}));

  const Entity blind = w.pawn(100, 100, std::nullopt);
  EXPECT_FALSE(find_best_leisure(w.world, blind, {}));
}

// ---- The index against the scan -----------------------------------------------------------------

// The searches written out as a plain scan, the way the rules state them: every entity filed under
// each reachable area (found by walking the portal edges afresh), scored by the plain walk there
// (plain_walks.hpp), stockpiles found by walking the
// area's entities, no candidate class, no shortcut. Areas in the order the searches promise (the
// pawn's own, then the others by name), entities in store order.
struct Scan {
  // Read afresh on each call and never cached, so one Scan stays correct while the test moves and
  // changes entities between rounds.
  GameWorld& world;

  // The own area is put in front after the sorting, so it leads whatever its name: from map_b,
  // with map_a and map_c linked, the order is map_b, map_a, map_c. The searches below keep the
  // first of equal results, so this order settles ties.
  std::vector<std::string> areas_from(const std::string& own) const {
    std::vector<std::string> areas;
    for (const std::string& area : world.cartographer.reachable_areas(own)) areas.push_back(area);
    std::sort(areas.begin(), areas.end());
    areas.insert(areas.begin(), own);
    return areas;
  }
  // The area's set gives no order to rely on, so the entities are copied out and sorted by index.
  // That is the store order in which equal scores are settled.
  std::vector<Entity> filed(const std::string& area) const {
    const auto& set = world.entities_in_area(area);
    std::vector<Entity> out(set.begin(), set.end());
    std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
    return out;
  }
  bool stockpiled(const Position& at) const {
    for (const Entity e : filed(at.area)) {
      const Zone* zone = world.ecs.get<Zone>(e);
      const Position* origin = world.ecs.get<Position>(e);
      if (zone == nullptr || origin == nullptr || zone->zone_type != ZoneType::Stockpile) continue;
      // The far edges are excluded, so a zone of width 3 at x 40 covers 40..42 and one of width 0
      // covers nothing. Widening to 64 bits keeps the unsigned width from pulling the sum and the
      // comparison into unsigned arithmetic.
      if (origin->x <= at.x && at.x < origin->x + static_cast<std::int64_t>(zone->width) && origin->y <= at.y &&
          at.y < origin->y + static_cast<std::int64_t>(zone->height)) {
        return true;
      }
    }
    return false;
  }
  // Three ways to know a target, tried in turn: a designation with the pawn's owner id, a
  // stockpile under it, or sight. The first two hold at any distance and in any area the caller
  // visits, the last just in the pawn's own area.
  bool known(Entity target, const Position& at, const std::string& owner, const Position& here,
             std::uint32_t sight) const {
    const Designated* d = world.ecs.get<Designated>(target);
    if (d != nullptr && d->owner_id == owner) return true;
    if (stockpiled(at)) return true;
    // Sight 0 is tested apart, because a thing on the pawn's own cell has distance 0 and would
    // otherwise count as seen. The larger of the two offsets is compared, which makes sight a
    // square.
    return at.area == here.area && sight != 0 &&
           std::max(std::llabs(std::int64_t{at.x} - here.x), std::llabs(std::int64_t{at.y} - here.y)) <=
               std::int64_t{sight};
  }

  // `skip_claimed`: false for the combat search, which considers claimed pawns too.
  std::optional<NearestTarget> nearest(Entity pawn, const ExcludeSet& exclude, TargetFilter filter,
                                       bool skip_claimed = true) const {
    // Sight is not read from `Eyes` directly: the event lets the registered handlers fill in the
    // caps. If none sets a sight, the pawn cannot search at all.
    world::SenseCaps caps;
    world.emit(pawn, world::Event::gather_sense_caps, caps);
    if (!caps.sight) return std::nullopt;
    const Position* at_pawn = world.ecs.get<Position>(pawn);
    if (at_pawn == nullptr) return std::nullopt;
    const Position here = *at_pawn;
    const Owner* owner_component = world.ecs.get<Owner>(pawn);
    // A pawn without an `Owner` searches under the empty id, which matches designations that carry
    // the empty id too.
    const std::string owner = owner_component != nullptr ? owner_component->id : "";
    std::optional<NearestTarget> best;
    // Kept in 64 bits beside the result, whose own score has 32, so candidates are compared by
    // their full scores.
    std::int64_t best_score = 0;
    for (const std::string& area : areas_from(here.area)) {
      for (const Entity e : filed(area)) {
        if (e == pawn || exclude.contains(e) || !world.ecs.contains(e)) continue;
        const Position* at = world.ecs.get<Position>(e);
        if (at == nullptr || (skip_claimed && world.ecs.has<Reserved>(e)) || !filter(world, pawn, e, owner, *at)) {
          continue;
        }
        if (!known(e, *at, owner, here, *caps.sight)) continue;
        const std::int64_t score = testing::plain_walk(world, here, *at)->score;
        // Strictly smaller, so the first of equal candidates stays. Together with the order of
        // areas and entities this is the tie rule the real searches must reproduce.
        if (!best || score < best_score) {
          best = NearestTarget{e, at->x, at->y, at->area, static_cast<std::int32_t>(score)};
          best_score = score;
        }
      }
    }
    return best;
  }

  // Follows the same steps as nearest(), with the leisure score in place of the distance and no
  // set of excluded targets. Claimed items are always skipped here.
  std::optional<LeisureTarget> leisure(Entity pawn) const {
    world::SenseCaps caps;
    world.emit(pawn, world::Event::gather_sense_caps, caps);
    const Position* at_pawn = world.ecs.get<Position>(pawn);
    if (!caps.sight || at_pawn == nullptr) return std::nullopt;
    const Position here = *at_pawn;
    const Owner* owner_component = world.ecs.get<Owner>(pawn);
    const std::string owner = owner_component != nullptr ? owner_component->id : "";
    std::optional<LeisureTarget> best;
    for (const std::string& area : areas_from(here.area)) {
      for (const Entity e : filed(area)) {
        const Position* at = world.ecs.get<Position>(e);
        const LeisureItem* item = world.ecs.get<LeisureItem>(e);
        if (e == pawn || at == nullptr || item == nullptr || world.ecs.has<Reserved>(e)) continue;
        if (!known(e, *at, owner, here, *caps.sight)) continue;
        const testing::PlainWalk walk = *testing::plain_walk(world, here, *at);
        // Dividing by 50.0 keeps the fraction: a walk of length 5 costs 0.5, not 0. Each crossing
        // costs 100, so an item beyond a portal needs a much higher quality to win.
        const double score = item->quality - walk.length_sq / 50.0 - 100.0 * walk.crossings;
        // Strictly greater, so here too the first of equal items stays.
        if (!best || score > best->score) best = LeisureTarget{e, at->x, at->y, score, at->area};
      }
    }
    return best;
  }
};

TEST(TargetSearchTest, EverySearchAnswersExactlyWhatAScanOfTheReachableAreasAnswersInARandomWorld) {
  SearchWorld w;
  const std::vector<std::string> areas = {"map_a", "map_b", "map_c", "map_d"};
  w.world.cartographer.create_map("map_c", 30, 30);
  w.world.cartographer.create_map("map_d", 30, 30);
  w.link();                                                               // a - b
  w.world.cartographer.add_portal("map_b", {5, 5}, "map_c", {5, 5});     // b - c; d stands alone
  // The seed is fixed, so a failing round can be run again with the same draws.
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> owners = {"ana", "bo", ""};
  // Cells 0..24 fit the smallest maps, which are 30 by 30, and are few enough that equal scores,
  // overlapping stockpiles and shared cells turn up. A quarter of the places fall in map_d, which
  // no portal joins to the others.
  auto place = [&] { return Position{pick(25), pick(25), areas[static_cast<std::size_t>(pick(4))]}; };

  std::vector<Entity> pawns;
  std::vector<Entity> things;
  for (int i = 0; i < 24; ++i) {
    const Position at = place();
    // One pawn in five has no eyes. The rest get sight 0, a short or middling range, or 30, which
    // covers the whole 25 by 25 patch in use.
    const std::optional<std::uint32_t> sight =
        pick(5) == 0 ? std::nullopt : std::optional<std::uint32_t>(std::vector<std::uint32_t>{0, 3, 8, 30}[pick(4)]);
    // Some pawns have no `Owner` and some have one with the empty id. Both search under the empty
    // id, so both forms are tried.
    const std::optional<std::string> owner =
        pick(4) == 0 ? std::nullopt : std::optional<std::string>(owners[static_cast<std::size_t>(pick(3))]);
    const Entity p = w.pawn(at.x, at.y, sight, owner, at.area);
    w.world.ecs.insert(p, Vitality{10.0, 10.0});
    if (pick(3) == 0) w.world.ecs.insert(p, Hostile{});
    pawns.push_back(p);
  }
  // pick(5) can give 0, so some of these stockpiles have no width or height and must not make
  // anything known.
  for (int i = 0; i < 10; ++i) {
    const Position at = place();
    w.stockpile(at.x, at.y, static_cast<std::uint32_t>(pick(5)), static_cast<std::uint32_t>(pick(5)), at.area);
  }
  const std::vector<DesignationKind> kinds = {DesignationKind::Harvest, DesignationKind::Haul, DesignationKind::Chop,
                                              DesignationKind::Mine};
  static constexpr std::array<std::string_view, 2> kTypes = {"Wood", "Stone"};
  // Adds or overwrites components but takes none away. Calling it again on the same entity thus
  // piles up more of them, and the removals in the changing loop keep the mix varied.
  auto scramble = [&](Entity e) {
    if (pick(2) == 0) w.world.ecs.insert(e, Edible{1.0});
    if (pick(3) == 0) w.world.ecs.insert(e, LeisureItem{static_cast<double>(pick(20))});
    if (pick(2) == 0) {
      w.world.ecs.insert(e, Designated{kinds[static_cast<std::size_t>(pick(4))], owners[static_cast<std::size_t>(pick(3))]});
    }
    // Marks about one thing in eight as claimed without going through a claim by a pawn. The
    // nearest and leisure searches must pass these over.
    if (pick(8) == 0) w.world.ecs.insert(e, Reserved{"x"});
    if (pick(4) == 0) w.world.ecs.insert(e, ItemStack{1, 1});
    if (pick(3) == 0) w.world.ecs.insert(e, EntityType(kTypes[static_cast<std::size_t>(pick(2))]));
  };
  for (int i = 0; i < 400; ++i) {
    const Position at = place();
    const Entity e = w.world.spawn_raw(at).first;
    scramble(e);
    things.push_back(e);
  }

  // Item stacks are searched without a candidate class, so this compares the search over unindexed
  // candidates with the scan as well.
  auto any_stack = [](const GameWorld& g, Entity, Entity c, std::string_view, const Position&) {
    return g.ecs.has<ItemStack>(c);
  };
  const Scan scan{w.world};
  // Each round compares first and changes the world afterwards, so from the second round on the
  // searches answer from an index that has followed moves, removals and new components.
  for (int round = 0; round < 6; ++round) {
    for (const Entity p : pawns) {
      SCOPED_TRACE("round " + std::to_string(round) + ", pawn " + std::to_string(p.index));
      // One random thing is left out. It is often no candidate anyway, but when it is the nearest,
      // both sides must agree on the next one.
      const ExcludeSet exclude = {things[static_cast<std::size_t>(pick(static_cast<int>(things.size())))]};
      EXPECT_EQ(find_nearest_edible(w.world, p, exclude), scan.nearest(p, exclude, filter_edible));
      EXPECT_EQ(has_edible_target(w.world, p), scan.nearest(p, {}, filter_edible).has_value());
      for (const DesignationKind kind : kinds) {
        auto designated = [kind](const GameWorld& g, Entity, Entity c, std::string_view owner, const Position&) {
          return is_designated_for(g, c, kind, owner);
        };
        const std::optional<NearestTarget> nearest = scan.nearest(p, {}, designated);
        EXPECT_EQ(find_nearest_designated(w.world, p, {}, kind), nearest);
        EXPECT_EQ(has_designated_target(w.world, p, kind), nearest.has_value());
      }
      // The last argument keeps claimed pawns in. The scan itself also visits the other areas, so
      // the rule that a fight stays in the pawn's own area has to come from the filter.
      EXPECT_EQ(find_nearest_attackable_pawn(w.world, p, {}), scan.nearest(p, {}, filter_attackable_pawn, false));
      EXPECT_EQ(find_nearest(w.world, p, {}, std::nullopt, any_stack), scan.nearest(p, {}, any_stack));
      for (const std::string_view type : kTypes) {
        auto of_type = [type](const GameWorld& g, Entity, Entity c, std::string_view, const Position&) {
          const EntityType* t = g.ecs.get<EntityType>(c);
          return t != nullptr && *t == type;
        };
        EXPECT_EQ(find_nearest(w.world, p, exclude, CandidateSource::of_type(type), of_type),
                  scan.nearest(p, exclude, of_type))
            << type;
      }
      EXPECT_EQ(find_best_leisure(w.world, p, {}), scan.leisure(p));
    }
    // Move things about, take some off the map and put others back, change what they are.
    for (int i = 0; i < 150; ++i) {
      const Entity e = things[static_cast<std::size_t>(pick(static_cast<int>(things.size())))];
      switch (pick(4)) {
        case 0:
          // Also puts back a thing that an earlier step took off the map, since it gives any
          // entity a position again.
          w.world.set_position(e, place());
          break;
        case 1:
          // The entity and its components live on without a place, so it must drop out of the
          // searches although it still is edible or designated.
          w.world.clear_position(e);
          break;
        // Removes the components that decide whether a thing is a candidate, so stale index
        // entries would show up in the next round. Leisure items and stacks keep theirs.
        case 2:
          w.world.ecs.remove<Edible>(e);
          w.world.ecs.remove<Designated>(e);
          w.world.ecs.remove<Reserved>(e);
          w.world.ecs.remove<EntityType>(e);
          break;
        default:
          scramble(e);
          break;
      }
    }
    // Moving a few pawns, perhaps into another area, changes where their searches start and which
    // areas they can reach.
    for (int i = 0; i < 6; ++i) w.world.set_position(pawns[static_cast<std::size_t>(pick(24))], place());
  }
}

}  // namespace target_search_test
}  // namespace ormela::jobs
