// What pawns cannot reach, through the whole tick pipeline: work, food and foes that no walk can
// get to are never taken up (so nothing is tried every tick and nobody starves beside food), and
// a foe that someone else already fights, or that sleeps on the ground, is still fought.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "world/designation.hpp"
#include "world/job_model.hpp"

namespace ormela::jobs {
namespace reach_scenario_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobData;
using world::JobType;
namespace job_data = world::job_data;
namespace task = world::task;

using namespace testing::scenario_names;

// The base content, and: a mineable boulder, berries, and a wolf (a hostile pawn).
registry::Registry reach_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef boulder = testing::scenario_def("Boulder");
  boulder.blocking = true;
  boulder.mineable = registry::MineableDef{8};
  boulder.mine_yields = {registry::ItemCount{"Log", 1, std::nullopt}};
  add_def(r, boulder);
  registry::EntityDef berry = haulable_item_def("Berry", 10);
  berry.edible = registry::EdibleDef{40.0, std::nullopt};
  add_def(r, berry);
  registry::EntityDef wolf = testing::scenario_def("Wolf");
  wolf.is_pawn = true;
  wolf.hostile = true;
  add_def(r, wolf);
  return r;
}

const Job* job_of(Scenario& s, Entity pawn) { return s.world().ecs.get<Job>(pawn); }

TEST(ReachScenarioTest, ADesignatedBoulderNoWalkCanReachIsPassedOverForOneThatCanBe) {
  // The walled-in boulder lies nearer the colonist than the open one, in its own area or behind a
  // portal.
  struct Case {
    const char* name;
    std::string walled_area;
  };
  const std::vector<Case> cases = {{"in the colonist's area", "map_a"}, {"through a portal", "map_b"}};
  for (const Case& c : cases) {
    Scenario s(reach_registry());
    s.area("map_a", {"..........",
                     ".###......",
                     ".#.#......",
                     ".###......",
                     "..........",
                     ".........."});
    s.area("map_b", {"#####", "#...#", "#####", "....."});
    s.portal("map_a", {9, 0}, "map_b", {0, 3});
    s.spawn("Colonist", "map_a", 4, 2, "ana");
    const Entity walled = s.spawn("Boulder", c.walled_area, 2, c.walled_area == "map_a" ? 2 : 1);
    const Entity open = s.spawn("Boulder", "map_a", 9, 5);
    world::designate_entity(s.world(), walled, DesignationKind::Mine, "ana");

    s.run(200);
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << c.name;
    EXPECT_TRUE(s.lines_with("[jobs] Mine").empty()) << c.name << ": no Mine job taken";
    EXPECT_TRUE(s.world().ecs.has<Designated>(walled)) << c.name;

    world::designate_entity(s.world(), open, DesignationKind::Mine, "ana");
    s.run(80);
    const std::vector<std::string> taken = s.lines_with("[jobs] Mine: target at");
    ASSERT_EQ(taken.size(), 1u) << c.name;
    EXPECT_EQ(taken[0].rfind("[jobs] Mine: target at (9,5) moving to", 0), 0u) << c.name;
    EXPECT_FALSE(s.world().ecs.contains(open)) << c.name;
    EXPECT_TRUE(s.world().ecs.contains(walled)) << c.name;
    EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << c.name;
  }
}

TEST(ReachScenarioTest, ABraveColonistEatsBesideAWolfAcrossTheRiverInsteadOfChargingIt) {
  Scenario s(reach_registry());
  s.area("map_a", {"....~...",
                   "....~...",
                   "....~...",
                   "....~..."});
  const Entity ana = s.spawn("Colonist", "map_a", 2, 1, "ana");
  s.world().ecs.insert(ana, Hunger{90.0, 100.0});
  const Entity berry = s.spawn("Berry", "map_a", 3, 1);
  s.spawn("Wolf", "map_a", 6, 1);

  s.run(60);
  EXPECT_TRUE(s.lines_with("[idle_combat] CombatDisposition").empty()) << "the wolf cannot be reached";
  EXPECT_FALSE(s.world().ecs.contains(berry)) << "the berry was eaten";
  EXPECT_LT(s.world().ecs.get<Hunger>(ana)->current, 90.0);
}

TEST(ReachScenarioTest, AColonistFightsAWolfThatAnotherColonistAlreadyFights) {
  Scenario s(reach_registry());
  s.area("map_a", 12, 6);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity ben = s.spawn("Colonist", "map_a", 2, 4, "ana");
  const Entity wolf = s.spawn("Wolf", "map_a", 6, 3);
  // Ana has already taken the wolf as her target.
  s.command([=](world::GameWorld& w) {
    w.ecs.insert(ana, Job{JobType::Attack, 1, job_data::TargetEntity{wolf}, {}});
    w.reserve(wolf, ana);
  });

  s.run(2);  // the offer is taken, then planned
  ASSERT_NE(job_of(s, ben), nullptr);
  EXPECT_EQ(job_of(s, ben)->kind, JobType::Attack);
  EXPECT_EQ(job_of(s, ben)->data, JobData{job_data::TargetEntity{wolf}});
}

TEST(ReachScenarioTest, AWolfAttacksAColonistAsleepOnTheGround) {
  Scenario s(reach_registry());
  s.area("map_a", 12, 6);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity wolf = s.spawn("Wolf", "map_a", 6, 2);
  // Ana sleeps where she stands, claiming herself as her bed.
  s.command([=](world::GameWorld& w) {
    w.ecs.insert(ana, Job{JobType::Sleep, 2, job_data::TargetEntity{ana}, {}});
    w.ecs.insert(ana, ActiveTask{task::SleepAt{ana, 500}, 0});
    w.reserve(ana, ana);
  });

  s.run(2);  // the offer is taken, then planned
  ASSERT_NE(job_of(s, wolf), nullptr);
  EXPECT_EQ(job_of(s, wolf)->kind, JobType::Attack);
  EXPECT_EQ(job_of(s, wolf)->data, JobData{job_data::TargetEntity{ana}});
}

TEST(ReachScenarioTest, PawnsAndFoodAtTheEndsOfTheCoordinateRangeAreWeighedWithoutOverflow) {
  // Positions a save may hold, far off any map: every distance between them is past 63 bits.
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  Scenario s(reach_registry());
  s.area("map_a", 8, 8);
  const Entity ana = s.spawn("Colonist", "map_a", kLow, kLow, "ana");
  s.world().ecs.insert(ana, Hunger{90.0, 100.0});
  s.spawn("Berry", "map_a", kHigh, kHigh);
  s.spawn("Berry", "map_a", kHigh, kLow);
  s.spawn("Wolf", "map_a", kHigh, kHigh);
  s.spawn("Wolf", "map_a", kLow, kHigh);

  s.run(5);
  EXPECT_TRUE(s.world().ecs.contains(ana));
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty()) << "nothing off the map is walked to";
}

}  // namespace reach_scenario_test
}  // namespace ormela::jobs
