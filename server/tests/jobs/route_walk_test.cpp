#include "jobs/route_walk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "jobs/target_search.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs {
namespace route_walk_test {

// A cabin whose door at (2,4) leads to (10,5) of an island, whose portal at (34,12) leads to (0,10)
// of a neighbour's island; a fourth area no portal reaches. The numbers of the cells are chosen so
// that most legs are whole: (10,5) to (34,12) is 25 cells.
struct Islands : testing::PlannerWorld {
  Islands()
      : PlannerWorld({{"island", 40, 20}, {"cabin", 5, 5}, {"neighbour", 30, 30}, {"far", 10, 10}}) {
    world.cartographer.add_portal("cabin", {2, 4}, "island", {10, 5});
    world.cartographer.add_portal("island", {34, 12}, "neighbour", {0, 10});
  }
};

TEST(RouteWalkTest, ATargetScoresTheSquaredLengthOfItsRoutesWalkPlusTenThousandPerCrossing) {
  struct Case {
    const char* name;
    Position from;
    Position to;
    std::uint32_t crossings;
    double length_sq;
    std::int64_t score;
  };
  const std::vector<Case> cases = {
      {"in the pawn's own area, the squared distance", {2, 1, "cabin"}, {4, 4, "cabin"}, 0, 13.0, 13},
      {"through the door: 3 to it, 4 beyond", {2, 1, "cabin"}, {10, 9, "island"}, 1, 49.0, 10049},
      {"through the door and the portal: 3, 25 between them, 5", {2, 1, "cabin"}, {3, 14, "neighbour"}, 2, 1089.0,
       21089},
      {"standing on the door", {2, 4, "cabin"}, {13, 9, "island"}, 1, 25.0, 10025},
      {"back indoors: 3 to the door, 3 beyond", {10, 8, "island"}, {2, 1, "cabin"}, 1, 36.0, 10036},
      // By the numbers (0,0) is (0,0); the walk is (√125 + √20)² = 245.
      {"the numbers of the other map do not count", {0, 0, "island"}, {0, 0, "cabin"}, 1, 245.0, 10245},
  };
  Islands w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AreaWalk> walk = walk_into(w.world, c.from, c.to.area);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->area, c.to.area);
    EXPECT_EQ(walk->crossings, c.crossings);
    const I32Pair cell{c.to.x, c.to.y};
    EXPECT_NEAR(walk->length_sq(cell), c.length_sq, 1e-9);
    EXPECT_EQ(target_score(*walk, cell), c.score);
    EXPECT_DOUBLE_EQ(leisure_score(0.4, walk->length_sq(cell), walk->crossings),
                     0.4 - c.length_sq / 50.0 - 100.0 * c.crossings);
    // The bounds of the nearest-first walks: exact at the cell's own distance from the walk's start,
    // never above the score of a cell farther out.
    const auto dx = static_cast<std::uint64_t>(std::llabs(std::int64_t{c.to.x} - walk->start.first));
    const auto dy = static_cast<std::uint64_t>(std::llabs(std::int64_t{c.to.y} - walk->start.second));
    EXPECT_EQ(walk->least_walk_score(dx * dx + dy * dy), walk->walk_score(cell));
    EXPECT_DOUBLE_EQ(walk->least_length_sq(dx * dx + dy * dy), walk->length_sq(cell));
    EXPECT_LE(walk->least_walk_score(0), walk->walk_score(cell));
    EXPECT_LE(walk->least_walk_score(dx * dx + dy * dy - 1), walk->walk_score(cell));
  }
}

TEST(RouteWalkTest, AWalkFollowsTheRouteEveryWalkTakesAndNoneLeadsWhereALegCannotBeWalked) {
  Islands w;
  const Position indoors{2, 1, "cabin"};
  EXPECT_FALSE(walk_into(w.world, indoors, "far")) << "no portal leads there";
  EXPECT_FALSE(walk_into(w.world, indoors, "nowhere")) << "no such area";
  // The walk's start in each area is where the route a walk takes arrives.
  for (const std::string area : {"island", "neighbour"}) {
    const std::optional<std::vector<world::PortalEdge>> route =
        world::find_portal_route("cabin", area, w.world.cartographer);
    ASSERT_TRUE(route);
    EXPECT_EQ(walk_into(w.world, indoors, area)->start, route->back().pos_b) << area;
    EXPECT_EQ(route_arrival(w.world, indoors, area), route->back().pos_b) << area;
  }

  // The island's portal walled in: the neighbour is out of reach, the island is not.
  for (std::int32_t y = 11; y <= 13; ++y) {
    for (std::int32_t x = 33; x <= 35; ++x) {
      if (x != 34 || y != 12) w.world.cartographer.set_blocking("island", x, y, true);
    }
  }
  EXPECT_FALSE(walk_into(w.world, indoors, "neighbour"));
  EXPECT_TRUE(walk_into(w.world, indoors, "island"));
  // From the portal's own cell the walk still starts.
  EXPECT_TRUE(walk_into(w.world, Position{34, 12, "island"}, "neighbour"));
  // The cabin's door walled off from inside by a whole row: nothing beyond it.
  for (std::int32_t x = 0; x < 5; ++x) w.world.cartographer.set_blocking("cabin", x, 3, true);
  EXPECT_FALSE(walk_into(w.world, indoors, "island"));
  EXPECT_TRUE(walk_into(w.world, indoors, "cabin")) << "the pawn's own area always";
}

TEST(RouteWalkTest, TheOtherAreasAreWalkedInNameOrderPassingOverThoseThatCannotWinOrBeReached) {
  Islands w;
  w.world.cartographer.create_map("annex", 5, 5);
  w.world.cartographer.add_portal("cabin", {0, 0}, "annex", {0, 0});
  const Position indoors{2, 1, "cabin"};
  std::vector<std::string> asked;
  std::vector<std::string> walked;
  const auto all = [&](const AreaWalk& walk) {
    asked.emplace_back(walk.area);
    return true;
  };
  const auto collect = [&](const AreaWalk& walk) {
    walked.emplace_back(walk.area);
    return true;
  };
  for_each_other_area(w.world, indoors, all, collect);
  EXPECT_EQ(asked, (std::vector<std::string>{"annex", "island", "neighbour"}));
  EXPECT_EQ(walked, asked);

  // An area that cannot win is passed over; one whose route is walled off too.
  asked.clear();
  walked.clear();
  w.world.cartographer.set_blocking("cabin", 1, 0, true);
  w.world.cartographer.set_blocking("cabin", 1, 1, true);
  w.world.cartographer.set_blocking("cabin", 0, 1, true);
  for_each_other_area(
      w.world, indoors, [&](const AreaWalk& walk) { return walk.area != "neighbour"; }, collect);
  EXPECT_EQ(walked, (std::vector<std::string>{"island"}));
  // And the walk stops when asked to.
  walked.clear();
  w.world.cartographer.set_blocking("cabin", 1, 0, false);
  for_each_other_area(w.world, indoors, all, [&](const AreaWalk& walk) {
    walked.emplace_back(walk.area);
    return false;
  });
  EXPECT_EQ(walked, (std::vector<std::string>{"annex"}));
}

}  // namespace route_walk_test
}  // namespace ormela::jobs
