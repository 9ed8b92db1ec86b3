/*
 * Exercises the walking tasks: move_to::start plans a path to a goal, move_toward::start plans
 * just one step, and move_to::tick walks the stored path. The MovePath component links the two
 * halves: start writes it, and tick reads it along with the pawn's energy, its Position and the
 * current map. Pawns walk on a small world with a water wall and one portal, so both reachable and
 * unreachable goals exist. A start that fails leaves an earlier path as it was, and a step that is
 * cut short also leaves position and energy unchanged.
 */
#include "jobs/tasks/move_to.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "events/pawn.hpp"
#include "jobs/tasks/move_toward.hpp"
#include "world/game_world.hpp"
#include "../../support/world_lists.hpp"

namespace ormela::jobs::tasks {
namespace move_to_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

// Area "a" (6 x 3) with a water wall at x = 3 on rows 0 to 2 except nothing: cells right of it are
// unreachable from the left; area "b" (4 x 4) joined to "a" by a portal from (2,1) in "a" to (0,0) in
// "b"; area "c" joined to nothing.
GameWorld walking_world() {
  world::Events events;
  events::pawn::register_handlers(events);
  GameWorld world(registry::Registry{}, std::move(events));
  world.cartographer.create_map("a", 6, 3);
  // The map is 3 rows high, so water on rows 0 to 2 leaves no way round.
  for (std::int32_t y = 0; y < 3; ++y) world.cartographer.set_tile("a", 3, y, TileKind::Water);
  world.cartographer.create_map("b", 4, 4);
  world.cartographer.create_map("c", 4, 4);
  world.cartographer.add_portal("a", {2, 1}, "b", {0, 0});
  return world;
}

// Energy 0 is the lowest at which a pawn still steps, so the default walker can move at once.
Entity walker(GameWorld& world, std::int32_t x, std::int32_t y, double energy = 0.0) {
  return world.spawn_raw(Position{x, y, "a"}, Pawn{energy, ""}).first;
}

// The extreme coordinates would make distance or neighbour arithmetic overflow if a goal were used
// before it is checked against the map.
constexpr std::int32_t kMaxCoord = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinCoord = std::numeric_limits<std::int32_t>::min();

// GoogleTest allows just one stderr capture at a time, so calls to this must not be nested.
std::string captured(const std::function<void()>& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}

TEST(MoveToStartTest, StartsAndPathsAsTheGoalAllows) {
  struct Case {
    const char* name;
    task::MoveTo task;
    bool starts;
    std::string log;
    std::vector<AreaStep> path;  // the pawn's path afterwards; empty: none
  };
  // (9,9) lies outside every map here, so no planned path can equal this marker: seeing it
  // afterwards proves the old path was kept.
  const std::vector<AreaStep> old_path = {{"a", {{9, 9}}}};
  // An empty area name means the pawn's own area. Success replaces the old path, and a goal in the
  // pawn's own cell ends with none. Across the portal each area has its own segment, and the
  // arrival cell (0,0) is not listed, so (1,1) in "b" needs only that one cell there. An
  // unreachable goal fails with a logged line, in which the newline of the area name is escaped to
  // keep it on one line.
  const std::vector<Case> cases = {
      {"own cell", {0, 1, "a"}, true, "", {}},
      {"own cell, own area named empty", {0, 1, ""}, true, "", {}},
      {"empty area is the pawn's own", {2, 1, ""}, true, "", {{"a", {{1, 1}, {2, 1}}}}},
      {"beyond the water", {4, 1, "a"}, false, "[jobs] MoveTo failed: no path from (0,1) to (4,1) in 'a'\n", old_path},
      {"outside the map", {-7, 40, ""}, false, "[jobs] MoveTo failed: no path from (0,1) to (-7,40) in 'a'\n",
       old_path},
      {"the ends of the number line", {kMaxCoord, kMinCoord, ""}, false,
       "[jobs] MoveTo failed: no path from (0,1) to (2147483647,-2147483648) in 'a'\n", old_path},
      {"through the portal", {1, 1, "b"}, true, "", {{"a", {{1, 1}, {2, 1}}}, {"b", {{1, 1}}}}},
      {"onto the portal's arrival cell", {0, 0, "b"}, true, "", {{"a", {{1, 1}, {2, 1}}}}},
      {"no route", {1, 1, "c"}, false, "[jobs] MoveTo failed: no multi-area path from 'a' (0,1) to 'c' (1,1)\n",
       old_path},
      {"unknown area", {1, 1, "d\nx"}, false,
       "[jobs] MoveTo failed: no multi-area path from 'a' (0,1) to 'd\\nx' (1,1)\n", old_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = walking_world();
    const Entity pawn = walker(world, 0, 1);
    world.ecs.insert(pawn, MovePath::from_segments(old_path));
    bool started = false;
    EXPECT_EQ(captured([&] { started = move_to::start(world, pawn, c.task); }), c.log);
    EXPECT_EQ(started, c.starts);
    const MovePath* path = world.ecs.get<MovePath>(pawn);
    // An absent MovePath and one without segments count as the same here.
    EXPECT_EQ(path != nullptr ? path->segments : std::vector<AreaStep>{}, c.path);
  }
}

TEST(MoveToStartTest, AWayOpenedOrClosedBetweenTwoStartsIsSeen) {
  // The second and later starts must see the map as it is then, whether a tile was written straight
  // into the map's grid or a cell marked through the Cartographer.
  GameWorld world = walking_world();
  const Entity pawn = walker(world, 0, 1);
  const task::MoveTo beyond{4, 1, "a"};
  const std::string failed = "[jobs] MoveTo failed: no path from (0,1) to (4,1) in 'a'\n";
  EXPECT_EQ(captured([&] { EXPECT_FALSE(move_to::start(world, pawn, beyond)); }), failed);

  // Opening (3,2) makes the one gap in the wall, so the new path has to pass through it.
  world.cartographer.set_tile("a", 3, 2, TileKind::Grass);
  EXPECT_EQ(captured([&] { EXPECT_TRUE(move_to::start(world, pawn, beyond)); }), "");
  const MovePath* path = world.ecs.get<MovePath>(pawn);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->segments.size(), 1U);
  const std::vector<I32Pair>& cells = path->segments[0].steps;
  EXPECT_EQ(cells.back(), (I32Pair{4, 1}));
  EXPECT_NE(std::find(cells.begin(), cells.end(), I32Pair{3, 2}), cells.end());  // through the opened cell

  // The tile stays grass; the blocking mark alone closes the gap, and clearing it opens the way
  // again.
  world.cartographer.set_blocking("a", 3, 2, true);
  EXPECT_EQ(captured([&] { EXPECT_FALSE(move_to::start(world, pawn, beyond)); }), failed);
  world.cartographer.set_blocking("a", 3, 2, false);
  EXPECT_EQ(captured([&] { EXPECT_TRUE(move_to::start(world, pawn, beyond)); }), "");
}

TEST(MoveToStartTest, APawnWithoutPositionCannotWalk) {
  GameWorld world = walking_world();
  // Stored with no Position, so there is no cell to start from; the refusal is silent.
  const Entity pawn = world.store_entity(Pawn{});
  EXPECT_EQ(captured([&] { EXPECT_FALSE(move_to::start(world, pawn, task::MoveTo{1, 1, "a"})); }), "");
}

TEST(MoveTowardStartTest, OneStepInThePawnsOwnAreaOnly) {
  struct Case {
    const char* name;
    task::MoveToward task;
    bool starts;
    std::vector<AreaStep> path;
  };
  const std::vector<AreaStep> old_path = {{"a", {{9, 9}}}};
  // From (0,1) toward (2,1) the path is the single cell (1,1). An empty area is refused here,
  // while move_to::start takes it as the pawn's own. Standing on the goal counts as a start but
  // leaves no path.
  const std::vector<Case> cases = {
      {"two cells away", {2, 1, "a"}, true, {{"a", {{1, 1}}}}},
      {"on the goal", {0, 1, "a"}, true, {}},
      {"empty area", {2, 1, ""}, false, old_path},
      {"another area", {1, 1, "b"}, false, old_path},
      {"beyond the water", {5, 1, "a"}, false, old_path},
      {"the ends of the number line", {kMinCoord, kMaxCoord, "a"}, false, old_path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = walking_world();
    const Entity pawn = walker(world, 0, 1);
    world.ecs.insert(pawn, MovePath::from_segments(old_path));
    bool started = false;
    EXPECT_EQ(captured([&] { started = move_toward::start(world, pawn, c.task); }), "") << "never logs";
    EXPECT_EQ(started, c.starts);
    const MovePath* path = world.ecs.get<MovePath>(pawn);
    EXPECT_EQ(path != nullptr ? path->segments : std::vector<AreaStep>{}, c.path);
  }
}

TEST(MoveToTickTest, StepsWhileEnergyLastsAndRestsBelowZero) {
  GameWorld world = walking_world();
  const Entity pawn = walker(world, 0, 1, -1.0);
  ASSERT_TRUE(move_to::start(world, pawn, task::MoveTo{2, 1, "a"}));
  world.dirty.clear();

  // Below 0: a resting tick, marked changed, the pawn stays.
  EXPECT_EQ(move_to::tick(world, pawn), TaskTick::running);
  // Resting adds 20: -1 + 20 = 19.
  EXPECT_DOUBLE_EQ(world.ecs.get<Pawn>(pawn)->energy, 19.0);
  EXPECT_EQ(world.ecs.get<Position>(pawn)->x, 0);
  EXPECT_TRUE(world.dirty.contains(pawn));

  // At or above 0: a step, then the last step ends the walk in the same tick.
  EXPECT_EQ(move_to::tick(world, pawn), TaskTick::running);
  EXPECT_EQ(*world.ecs.get<Position>(pawn), (Position{1, 1, "a"}));
  // The step costs 100: 19 - 100 = -81, allowed because only the energy before the step has to be
  // at least 0.
  EXPECT_DOUBLE_EQ(world.ecs.get<Pawn>(pawn)->energy, -81.0);
  world.ecs.get<Pawn>(pawn)->energy = 0.0;  // exactly 0 still steps
  EXPECT_EQ(move_to::tick(world, pawn), TaskTick::finished);
  EXPECT_EQ(*world.ecs.get<Position>(pawn), (Position{2, 1, "a"}));
  EXPECT_TRUE(world.area_departures().empty()) << "no area was left";
  EXPECT_EQ(move_to::tick(world, pawn), TaskTick::finished) << "a walked path stays finished";
}

TEST(MoveToTickTest, CrossingAPortalMovesThePawnToTheNextAreaAndAnnouncesItsDeparture) {
  GameWorld world = walking_world();
  const Entity pawn = walker(world, 2, 1);
  const std::string id = *world.get_string_id(pawn);
  ASSERT_TRUE(move_to::start(world, pawn, task::MoveTo{1, 1, "b"}));
  // Plenty of energy, so that no resting tick comes before the crossing.
  world.ecs.get<Pawn>(pawn)->energy = 1000.0;

  EXPECT_EQ(move_to::tick(world, pawn), TaskTick::finished);
  EXPECT_EQ(*world.ecs.get<Position>(pawn), (Position{1, 1, "b"})) << "never onto the arrival cell itself";
  EXPECT_FALSE(testing_support::listed(world.entities_in_area("a"), pawn));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("b"), pawn));
  // The departure carries the pawn's id and the area it left, not the one it entered.
  ASSERT_EQ(world.area_departures().size(), 1u);
  EXPECT_EQ(world.area_departures()[0].id, id);
  EXPECT_EQ(world.area_departures()[0].area, "a");
  EXPECT_FALSE(world.tile_occupied("b", 1, 1)) << "pawns are not counted";
}

TEST(MoveToTickTest, AWalkerMissingItsPathPositionOrPawnHasFinished) {
  GameWorld world = walking_world();
  // Each walker lacks one of the three components; tick answers finished instead of going on
  // without it.
  const Entity no_path = walker(world, 0, 1);
  const Entity no_pawn = world.spawn_raw(Position{0, 0, "a"}, MovePath::from_single_area("a", {{1, 0}})).first;
  const Entity no_position = world.store_entity(Pawn{}, MovePath::from_single_area("a", {{1, 0}}));
  for (const Entity e : {no_path, no_pawn, no_position}) EXPECT_EQ(move_to::tick(world, e), TaskTick::finished);
  EXPECT_EQ(world.ecs.get<Position>(no_pawn)->x, 0);
}

TEST(MoveToTickTest, AStepThatNoLongerLeadsOnCutsTheWalkShortWhereThePawnStands) {
  // Each case lays the walk, changes the world under it, and takes one tick with energy to spare.
  struct Case {
    const char* name;
    std::vector<AreaStep> path;
    Position from;
    std::function<void(GameWorld&)> change;
    TaskTick expected;
    Position after;
  };
  // A tick looks at the map again before it steps. From (0,1) to (1,0) the two side cells are
  // (0,0) and (1,1): both blocked stops the step, one does not. A block on the pawn's own cell or
  // on a cell farther on does not stop it. Crossing to "b" needs a link from the very cell the
  // pawn stands on, (2,1), and an open cell beyond.
  const std::vector<Case> cases = {
      {"the next cell came to block", {{"a", {{1, 1}, {2, 1}}}}, {0, 1, "a"},
       [](GameWorld& w) { w.cartographer.set_blocking("a", 1, 1, true); }, TaskTick::cut_short, {0, 1, "a"}},
      {"a corner step now squeezed between two blocked cells", {{"a", {{1, 0}}}}, {0, 1, "a"},
       [](GameWorld& w) {
         w.cartographer.set_blocking("a", 0, 0, true);
         w.cartographer.set_blocking("a", 1, 1, true);
       },
       TaskTick::cut_short, {0, 1, "a"}},
      {"a corner step beside one blocked cell", {{"a", {{1, 0}}}}, {0, 1, "a"},
       [](GameWorld& w) { w.cartographer.set_blocking("a", 0, 0, true); }, TaskTick::finished, {1, 0, "a"}},
      {"the pawn's own cell came to block: it steps off", {{"a", {{1, 1}}}}, {0, 1, "a"},
       [](GameWorld& w) { w.cartographer.set_blocking("a", 0, 1, true); }, TaskTick::finished, {1, 1, "a"}},
      {"a cell farther on came to block: this step is taken", {{"a", {{1, 1}, {2, 1}}}}, {0, 1, "a"},
       [](GameWorld& w) { w.cartographer.set_blocking("a", 2, 1, true); }, TaskTick::running, {1, 1, "a"}},
      {"the portal link is gone", {{"b", {{1, 1}}}}, {2, 1, "a"},
       [](GameWorld& w) { w.cartographer.remove_portal_link("a", {2, 1}, "b", {0, 0}); }, TaskTick::cut_short,
       {2, 1, "a"}},
      {"the portal link stands", {{"b", {{1, 1}}}}, {2, 1, "a"}, [](GameWorld&) {}, TaskTick::finished,
       {1, 1, "b"}},
      {"the cell beyond the portal came to block", {{"b", {{1, 1}}}}, {2, 1, "a"},
       [](GameWorld& w) { w.cartographer.set_blocking("b", 1, 1, true); }, TaskTick::cut_short, {2, 1, "a"}},
      {"a link from another cell leads there", {{"b", {{1, 1}}}}, {1, 1, "a"}, [](GameWorld&) {},
       TaskTick::cut_short, {1, 1, "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = walking_world();
    const Entity pawn = world.spawn_raw(c.from, Pawn{1000.0, ""}).first;
    // Laid directly instead of through start, so a case can hold a path that start would not plan,
    // such as a crossing from (1,1).
    world.ecs.insert(pawn, MovePath::from_segments(c.path));
    // Applied after the path is laid, so that the path knows nothing of the change.
    c.change(world);
    EXPECT_EQ(move_to::tick(world, pawn), c.expected);
    EXPECT_EQ(*world.ecs.get<Position>(pawn), c.after);
    if (c.expected == TaskTick::cut_short) {
      EXPECT_EQ(world.ecs.get<MovePath>(pawn)->segments, c.path) << "the path is left as it was";
      EXPECT_DOUBLE_EQ(world.ecs.get<Pawn>(pawn)->energy, 1000.0) << "no step, no energy spent";
    }
  }
}

}  // namespace move_to_test
}  // namespace ormela::jobs::tasks
