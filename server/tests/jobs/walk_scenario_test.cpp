// Walks through the whole tick pipeline when the world changes under them: a wall finished across
// the paths of walking pawns and a portal link broken while pawns walk toward it. Nobody steps onto
// a cell that blocks nor crosses a link that is gone; each walk goes on around the wall, or its job
// plans again.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "building/construction_completion.hpp"
#include "jobs/job_ops.hpp"
#include "world/designation.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace walk_scenario_test {

using namespace testing::scenario_names;

constexpr std::size_t kWalkers = 10;

// The base content and a wall: a building that blocks its cell and needs nothing but a moment's work.
registry::Registry walls_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef wall = scenario_def("Wall");
  wall.blocking = true;
  wall.buildable = registry::BuildableDef{{}, 1.0, false, std::nullopt, std::nullopt, std::nullopt, true};
  add_def(r, std::move(wall));
  return r;
}

// Sends the pawn to (x, y) in `area` as the player's Move order does.
void send(Scenario& s, Entity pawn, std::int32_t x, std::int32_t y, std::string_view area) {
  const std::string id = s.id(pawn);
  s.command([id, x, y, area = std::string(area)](GameWorld& w) {
    EXPECT_TRUE(std::holds_alternative<world::Done>(orders::move_colonist(w, "ana", id, x, y, area)));
  });
}

// Whether the pawn still follows a Move order.
bool ordered(const GameWorld& world, Entity pawn) {
  const world::Job* job = world.ecs.get<world::Job>(pawn);
  return job != nullptr && job->kind == world::JobType::MoveCommand;
}

bool blocked_under(const GameWorld& world, Entity pawn) {
  const Position* at = world.ecs.get<Position>(pawn);
  return at != nullptr && world.cartographer.is_blocking(at->area, at->x, at->y);
}

TEST(WalkScenarioTest, AWallFinishedAcrossTenWalksIsWalkedAroundAndNeverThrough) {
  // Ten pawns walk east across the column x = 10; a wall goes up along it, all but its last row,
  // while one of them stands on that column.
  constexpr std::int32_t kWallX = 10;
  constexpr std::int32_t kRows = 12;
  Scenario s(walls_registry());
  s.area("map_a", 20, kRows);
  std::vector<Entity> pawns;
  for (std::size_t i = 0; i < kWalkers; ++i) {
    const auto row = static_cast<std::int32_t>(i);
    pawns.push_back(s.spawn("Colonist", "map_a", static_cast<std::int32_t>(3 + i % 4), row, "ana"));
    send(s, pawns.back(), 17, row, "map_a");
  }
  const auto on_wall_column = [&] {
    for (const Entity pawn : pawns) {
      if (s.world().ecs.get<Position>(pawn)->x == kWallX) return true;
    }
    return false;
  };
  ASSERT_TRUE(s.run_until(on_wall_column, 200));

  std::vector<Entity> walls;
  s.command([&](GameWorld& w) {
    for (std::int32_t y = 0; y + 1 < kRows; ++y) {
      ASSERT_TRUE(std::holds_alternative<world::Done>(
          orders::create_construction(w, "ana", "map_a", "Wall", kWallX, y, std::nullopt)));
    }
    walls = w.ecs.collect<UnderConstruction>();
    for (const Entity wall : walls) building::finalize_construction(w, wall);
  });
  s.run();
  ASSERT_EQ(walls.size(), static_cast<std::size_t>(kRows - 1));
  ASSERT_TRUE(s.world().cartographer.is_blocking("map_a", kWallX, 0));
  std::size_t stood_on_the_wall = 0;
  for (const Entity pawn : pawns) stood_on_the_wall += blocked_under(s.world(), pawn) ? 1 : 0;

  // From now on a pawn's step never lands on a blocked cell; one caught on the wall steps off it.
  // Each reaches its goal (and wanders off from there, with nothing else to do).
  std::map<Entity, Position> last;
  std::map<Entity, bool> reached;
  for (const Entity pawn : pawns) last[pawn] = *s.world().ecs.get<Position>(pawn);
  const auto all_arrived = [&] {
    bool all = true;
    for (std::size_t i = 0; i < pawns.size(); ++i) {
      const Entity pawn = pawns[i];
      const Position at = *s.world().ecs.get<Position>(pawn);
      if (at != last[pawn]) {
        EXPECT_FALSE(s.world().cartographer.is_blocking(at.area, at.x, at.y))
            << s.id(pawn) << " stepped onto (" << at.x << "," << at.y << ") at tick " << s.last().tick;
      }
      last[pawn] = at;
      if (at == Position{17, static_cast<std::int32_t>(i), "map_a"}) reached[pawn] = true;
      if (!reached[pawn]) {
        EXPECT_TRUE(ordered(s.world(), pawn)) << s.id(pawn) << " gave up its walk at tick " << s.last().tick;
        all = false;
      }
    }
    return all;
  };
  ASSERT_TRUE(s.run_until(all_arrived, 1000)) << "every walk reaches its goal around the wall";
  for (const Entity pawn : pawns) EXPECT_FALSE(blocked_under(s.world(), pawn)) << s.id(pawn);
  EXPECT_GE(stood_on_the_wall, 1u) << "the wall went up under a walker, who stepped off it";
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << "every cut walk was laid again around the wall";
}

TEST(WalkScenarioTest, AWallThatShutsTheGoalOffEndsTheWalkWhereThePawnStands) {
  // The goal is walled in on every side while the pawn walks to it: its walk stops at the wall and
  // its order ends, the pawn on an open cell on its own side.
  Scenario s(walls_registry());
  s.area("map_a", 14, 7);
  const Entity pawn = s.spawn("Colonist", "map_a", 1, 3, "ana");
  send(s, pawn, 11, 3, "map_a");
  ASSERT_TRUE(s.run_until([&] { return s.world().ecs.get<Position>(pawn)->x >= 4; }, 200));
  s.command([](GameWorld& w) {
    for (std::int32_t y = 0; y < 7; ++y) {
      ASSERT_TRUE(std::holds_alternative<world::Done>(
          orders::create_construction(w, "ana", "map_a", "Wall", 8, y, std::nullopt)));
    }
    for (const Entity wall : w.ecs.collect<UnderConstruction>()) building::finalize_construction(w, wall);
  });
  ASSERT_TRUE(s.run_until([&] { return !ordered(s.world(), pawn); }, 200));
  const Position at = *s.world().ecs.get<Position>(pawn);
  EXPECT_LT(at.x, 8);
  EXPECT_FALSE(s.world().cartographer.is_blocking("map_a", at.x, at.y));
  EXPECT_EQ(s.lines_with("MoveTo failed").size(), 1u) << "one walk laid again, in vain";
}

TEST(WalkScenarioTest, APortalLinkBrokenWhilePawnsWalkToItIsCrossedByNobody) {
  // Ten pawns walk from map_a through the link at (8,3) to map_b; the link goes while they walk.
  Scenario s;
  s.area("map_a", 10, 10).area("map_b", 6, 6);
  s.portal("map_a", {8, 3}, "map_b", {1, 1});
  std::vector<Entity> pawns;
  for (std::size_t i = 0; i < kWalkers; ++i) {
    pawns.push_back(s.spawn("Colonist", "map_a", static_cast<std::int32_t>(i % 3), static_cast<std::int32_t>(i), "ana"));
    send(s, pawns.back(), 4, 4, "map_b");
  }
  const auto crossed = [&] {
    std::size_t n = 0;
    for (const Entity pawn : pawns) n += s.world().ecs.get<Position>(pawn)->area == "map_b" ? 1 : 0;
    return n;
  };
  // Once the first has crossed, the others are on their way.
  ASSERT_TRUE(s.run_until([&] { return crossed() > 0; }, 300));
  const std::size_t before = crossed();
  ASSERT_LT(before, kWalkers);
  s.command([](GameWorld& w) { w.cartographer.remove_portal_link("map_a", {8, 3}, "map_b", {1, 1}); });

  ASSERT_TRUE(s.run_until(
      [&] {
        EXPECT_EQ(crossed(), before) << "crossed at tick " << s.last().tick;
        for (const Entity pawn : pawns) {
          if (ordered(s.world(), pawn)) return false;
        }
        return true;
      },
      300));
  s.run(100);
  EXPECT_EQ(crossed(), before);
  EXPECT_EQ(s.lines_with("MoveTo failed: no multi-area path from 'map_a'").size(), kWalkers - before)
      << "each walk left on map_a was laid again, and found no way";
}

// The pawns whose job targets the entity.
std::size_t pawns_going_for(const GameWorld& world, const std::vector<Entity>& pawns, Entity target) {
  std::size_t n = 0;
  for (const Entity pawn : pawns) {
    const world::Job* job = world.ecs.get<world::Job>(pawn);
    const auto* data = job != nullptr ? std::get_if<world::job_data::TargetEntity>(&job->data) : nullptr;
    n += data != nullptr && data->entity == target ? 1 : 0;
  }
  return n;
}

TEST(WalkScenarioTest, AWalkCutShortKeepsItsTargetFromAPawnPlannedBeforeIt) {
  // Ana walks to a designated log; a wall goes up on her next cell in the very tick that bo, who
  // comes first in the store, plans a haul. Her walk is laid again around the wall and the log
  // stays hers: bo finds nothing to haul, and one pawn takes the log.
  Scenario s(walls_registry());
  s.area("map_a", 16, 8);
  orders::create_zone(s.world(), "ana", "map_a", 0, 0, 2, 2, ZoneType::Stockpile, false);
  const Entity bo = s.spawn("Colonist", "map_a", 8, 7, "ana");
  const Entity ana = s.spawn("Colonist", "map_a", 2, 3, "ana");
  const Entity log = s.spawn("Log", "map_a", 12, 3);
  world::designate_entity(s.world(), log, DesignationKind::Haul, "ana");
  s.command([ana](GameWorld& w) { w.ecs.insert(ana, world::Job{world::JobType::Haul, 0, world::job_data::None{}, {}}); });
  const std::vector<Entity> pawns{bo, ana};

  // Until ana has walked a little and steps in the next tick.
  const auto about_to_step = [&] {
    const Position* at = s.world().ecs.get<Position>(ana);
    const MovePath* path = s.world().ecs.get<MovePath>(ana);
    return at->x >= 5 && path != nullptr && !path->is_done() && s.world().ecs.get<Pawn>(ana)->energy >= 0.0;
  };
  ASSERT_TRUE(s.run_until(about_to_step, 200));
  ASSERT_EQ(pawns_going_for(s.world(), pawns, log), 1u);
  const std::optional<std::pair<std::string, I32Pair>> next = s.world().ecs.get<MovePath>(ana)->current_step();
  ASSERT_TRUE(next.has_value());
  const I32Pair wall = next->second;
  s.command([wall, bo](GameWorld& w) {
    ASSERT_TRUE(std::holds_alternative<world::Done>(
        orders::create_construction(w, "ana", "map_a", "Wall", wall.first, wall.second, std::nullopt)));
    for (const Entity site : w.ecs.collect<UnderConstruction>()) building::finalize_construction(w, site);
    jobs::clear_job(w, bo);
    w.ecs.insert(bo, world::Job{world::JobType::Haul, 0, world::job_data::None{}, {}});
  });
  s.run();
  ASSERT_TRUE(s.world().cartographer.is_blocking("map_a", wall.first, wall.second));
  EXPECT_NE(*s.world().ecs.get<Position>(ana), (Position{wall.first, wall.second, "map_a"}));

  const auto stored = [&] {
    EXPECT_LE(pawns_going_for(s.world(), pawns, log), 1u) << "two pawns go for the log at tick " << s.last().tick;
    const world::Job* job = s.world().ecs.get<world::Job>(bo);
    EXPECT_FALSE(job != nullptr && job->kind == world::JobType::Haul && job->state > 0)
        << "bo hauls at tick " << s.last().tick;
    const Position* at = s.world().ecs.get<Position>(log);
    return at != nullptr && at->x < 2 && at->y < 2;
  };
  ASSERT_TRUE(s.run_until(stored, 600));
  EXPECT_EQ(s.lines_with("[jobs] PickUp").size(), 1u);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

}  // namespace walk_scenario_test
}  // namespace ormela::jobs
