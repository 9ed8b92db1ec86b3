// What pawns cannot reach, through the whole tick pipeline: work, food and foes that no walk can
// get to are never taken up (so nothing is tried every tick and nobody starves beside food), and
// a foe that someone else already fights, or that sleeps on the ground, is still fought.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <string>
#include <vector>

#include "../support/job_churn.hpp"
#include "../support/scenario.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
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

TEST(ReachScenarioTest, AColonistIndoorsEatsAndLivesWhileAWolfIdlesInTheIslandsStockpile) {
  // The wolf lies in a stockpile, so the colonist knows of it, and a walk through the door could
  // reach it; but a fight is walked step by step inside one area. Offered it, the colonist would
  // take and lose the fight every tick (it outranks eating) and starve.
  Scenario s(reach_registry());
  s.area("map_a", 14, 8);
  s.area("cabin", 5, 5);
  s.portal("map_a", {2, 2}, "cabin", {2, 4});
  orders::create_zone(s.world(), "ana", "map_a", 6, 1, 7, 6, ZoneType::Stockpile, false);
  const Entity wolf = s.spawn("Wolf", "map_a", 9, 4);
  const Entity ana = s.spawn("Colonist", "cabin", 2, 2, "ana");
  for (const std::int32_t x : {0, 1, 3, 4}) s.world().ecs.get<ItemStack>(s.spawn("Berry", "cabin", x, 0))->count = 10;

  testing::JobChurn churn;
  for (int tick = 0; tick < 5000; ++tick) {
    s.run();
    churn.watch(s.world(), {ana, wolf});
  }
  ASSERT_TRUE(s.world().ecs.contains(ana)) << "the colonist lives";
  EXPECT_FALSE(s.lines_with("[jobs] Ate:").empty()) << "and eats";
  EXPECT_LT(s.world().ecs.get<Hunger>(ana)->current, s.world().ecs.get<Hunger>(ana)->max);
  EXPECT_LT(churn.longest_run(), 2u) << "no job is taken and lost twice in a row";
  EXPECT_TRUE(s.lines_with("[idle_combat] CombatDisposition").empty());
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

TEST(ReachScenarioTest, APawnIndoorsBuildsAWallOfARingFromOutsideTheRing) {
  // The ring's last wall at (6, 4): its free neighbours nearest the pawn's cell indoors lie inside
  // the ring, which no walk from the cabin door reaches; the walk must end outside.
  registry::Registry registry = reach_registry();
  registry::EntityDef wall = testing::scenario_def("Wall");
  wall.blocking = true;
  wall.buildable = registry::BuildableDef{{}, 5.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  add_def(registry, std::move(wall));
  Scenario s(std::move(registry));
  s.area("map_a", 12, 9);
  s.area("cabin", 5, 5);
  s.portal("map_a", {10, 4}, "cabin", {4, 2});
  for (std::int32_t y = 2; y <= 6; ++y) {
    for (std::int32_t x = 2; x <= 6; ++x) {
      const bool edge = x == 2 || x == 6 || y == 2 || y == 6;
      if (!edge) continue;
      if (x == 6 && y == 4) continue;  // built last, below
      s.world().cartographer.set_blocking("map_a", x, y, true);
    }
  }
  ASSERT_TRUE(std::holds_alternative<world::Done>(
      orders::create_construction(s.world(), "ana", "map_a", "Wall", 6, 4, std::nullopt)));
  const Entity site = s.world().ecs.collect<UnderConstruction>().front();
  s.spawn("Colonist", "cabin", 1, 2, "ana");  // it wakes indoors

  bool suspended = false;
  const auto built = [&] {
    if (const SuspendedWorkOrder* order = s.world().ecs.get<SuspendedWorkOrder>(site)) {
      suspended = true;
      ADD_FAILURE() << "suspended: " << order->reason;
    }
    return !s.world().ecs.has<UnderConstruction>(site);
  };
  ASSERT_TRUE(s.run_until(built, 400)) << "the wall is built";
  EXPECT_FALSE(suspended);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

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

// Two portals lead from map_a into map_b: P1 onto b(0,0), P2 onto b(3,4), the one open cell beside
// a target at b(4,4): a shed's blueprint, or a boulder designated for mining. A walk through P2
// steps off b(3,4) as it crosses and cannot end there; a walk through P1 walks over to it. P1 is
// broken and linked again, so P2 now comes first in the route into map_b: before the worker is
// offered the work, or once it walks (to the shed's log on map_a, or to the boulder). The target
// still counts as reachable, the worker walks in through P1 to b(3,4) and works it from there, and
// the target is never suspended.
TEST(ReachScenarioTest, ATargetBesideOnePortalsFarCellIsWorkedThroughTheOtherPortalAfterARelink) {
  constexpr I32Pair kP1Near{6, 1};
  constexpr I32Pair kP1Far{0, 0};
  constexpr I32Pair kP2Near{6, 5};
  constexpr I32Pair kP2Far{3, 4};
  constexpr I32Pair kTargetAt{4, 4};
  for (const bool site : {true, false}) {
    for (const bool before_the_offer : {true, false}) {
      SCOPED_TRACE(std::string(site ? "a shed" : "a boulder") +
                   (before_the_offer ? ", relinked before the offer" : ", relinked while the worker walks"));
      registry::Registry registry = reach_registry();
      add_def(registry, testing::buildable_def("Shed", {testing::items("Log", 1)}, 5.0));
      Scenario s(std::move(registry));
      s.area("map_a", 8, 7);
      s.area("map_b", {".......",  //
                       ".......",  //
                       ".......",  //
                       "...###.",  //
                       ".....#.",  //
                       "...###.",  //
                       "......."});
      s.portal("map_a", kP1Near, "map_b", kP1Far);
      s.portal("map_a", kP2Near, "map_b", kP2Far);
      Entity target{};
      if (site) {
        ASSERT_TRUE(std::holds_alternative<world::Done>(orders::create_construction(
            s.world(), "ana", "map_b", "Shed", kTargetAt.first, kTargetAt.second, std::nullopt)));
        target = s.world().ecs.collect<UnderConstruction>().front();
        s.spawn("Log", "map_a", 2, 5);
      } else {
        target = s.spawn("Boulder", "map_b", kTargetAt.first, kTargetAt.second);
        world::designate_entity(s.world(), target, DesignationKind::Mine, "ana");
      }
      const Entity worker = s.spawn("Colonist", "map_a", 1, 3, "ana");
      const auto relink = [&] {
        s.world().cartographer.remove_portal_link("map_a", kP1Near, "map_b", kP1Far);
        s.world().cartographer.add_portal("map_a", kP1Near, "map_b", kP1Far);
      };
      const auto worked = [&] {
        return site ? !s.world().ecs.has<UnderConstruction>(target) : !s.world().ecs.contains(target);
      };
      bool relinked = before_the_offer;
      if (before_the_offer) relink();

      bool ever_suspended = false;
      std::optional<Position> worked_from;
      for (std::uint64_t tick = 0; tick < 400 && !worked(); ++tick) {
        s.run();
        ever_suspended = ever_suspended || (s.world().ecs.contains(target) && s.world().ecs.has<SuspendedWorkOrder>(target));
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(worker);
        if (active != nullptr &&
            (std::holds_alternative<task::Build>(active->task) || std::holds_alternative<task::Mine>(active->task))) {
          worked_from = *s.world().ecs.get<Position>(worker);
        }
        if (!relinked && active != nullptr && std::holds_alternative<task::MoveTo>(active->task)) {
          relink();
          relinked = true;
        }
      }

      ASSERT_TRUE(relinked);
      EXPECT_TRUE(worked()) << "the target was built or mined";
      EXPECT_FALSE(ever_suspended);
      EXPECT_EQ(worked_from, (Position{kP2Far.first, kP2Far.second, "map_b"})) << "from its one open neighbour";
    }
  }
}

}  // namespace reach_scenario_test
}  // namespace ormela::jobs
