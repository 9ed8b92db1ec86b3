// Idle pawns choosing among the offers of every kind through the whole tick pipeline: work weighed
// by preferences, needs at their thresholds, and a pawn that can do nothing but wander.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "../support/scenario.hpp"
#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"

namespace ormela::jobs {
namespace offer_scenario_test {

using world::EatNeedCooldown;
using world::Entity;
using world::Job;
using world::JobType;
namespace job_data = world::job_data;

using namespace testing::scenario_names;

// The base content and what these scenarios place: a tree, a hut to build, a workbench, berries,
// a planting, a statue to enjoy.
registry::Registry offer_registry() {
  // Each definition starts from the shared scenario defaults and gets only the traits its scenario
  // needs, so what a pawn is offered can be traced back to the fields set here.
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef tree = testing::scenario_def("Tree");
  tree.harvestable = registry::HarvestableDef{30};
  testing::add_def(r, std::move(tree));
  registry::EntityDef hut = testing::scenario_def("Hut");
  hut.buildable = registry::BuildableDef{};
  hut.buildable->requirements = {registry::ItemCount{"Log", 2, std::nullopt}};
  // The boundary cases below set work_done to 9.999 and to exactly 10.0 against this figure, and
  // the expected Construct job lists the 2 logs required above, so changing either number means
  // changing those expectations too.
  hut.buildable->work_required = 10.0;
  testing::add_def(r, std::move(hut));
  registry::EntityDef bench = testing::scenario_def("Workbench");
  bench.workshop = "Workbench";
  testing::add_def(r, std::move(bench));
  registry::EntityDef berry = testing::scenario_def("Berry");
  berry.edible = registry::EdibleDef{10.0, std::nullopt};
  berry.item_stack = registry::ItemStackDef{10};
  testing::add_def(r, std::move(berry));
  registry::EntityDef statue = testing::scenario_def("Statue");
  statue.leisure_item = registry::LeisureItemDef{3.0};
  testing::add_def(r, std::move(statue));
  return r;
}

// An island with a colonist of "ana", a tree designated for harvest by "ana", a blueprint of a hut
// and a workbench with a queued recipe, all in reach.
struct Colony {
  Scenario s{offer_registry()};
  Entity pawn;
  Entity tree;
  Entity hut;
  Entity bench;

  Colony() {
    s.area("map_a", 30, 20);
    pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
    tree = s.spawn("Tree", "map_a", 20, 15);
    world::designate_entity(s.world(), tree, DesignationKind::Harvest, "ana");
    EXPECT_TRUE(std::holds_alternative<world::Done>(
        orders::create_construction(s.world(), "ana", "map_a", "Hut", 25, 3, std::nullopt)));
    // The order's result says only that it was done, so the blueprint is fetched from the world.
    // Taking the front is unambiguous only while this is the sole entity under construction.
    hut = s.world().ecs.collect<UnderConstruction>().front();
    bench = s.spawn("Workbench", "map_a", 10, 10, "ana");
    s.world().ecs.get<WorkshopState>(bench)->queue = {"plank"};
  }
  // Looks the component up afresh on each call, because a tick can add or replace it. Null means
  // the pawn holds no job, which is why the tests assert on it before dereferencing.
  const Job* job() { return s.world().ecs.get<Job>(pawn); }
};

TEST(OfferScenarioTest, ConstructionOutweighsHarvestAndCraftUntilThePawnWillNotBuild) {
  Colony c;
  c.s.run();
  ASSERT_NE(c.job(), nullptr);
  // Construction 6 x 3 beats Harvest 5 x 3 and Craft 4 x 3.
  EXPECT_EQ(*c.job(), (Job{JobType::Construct, 0, job_data::Construction{c.hut, {{EntityType("Log"), 2}}}, {}}));
  // The claim must appear in the same run that hands out the job; otherwise a second idle pawn
  // could be offered the same site.
  ASSERT_NE(c.s.world().ecs.get<Reserved>(c.hut), nullptr) << "the offer's site is claimed with the job";
  EXPECT_EQ(c.s.world().ecs.get<Reserved>(c.hut)->by, c.s.id(c.pawn));

  Colony unwilling;
  // Overwrites any entry already there, where a plain insert would keep the old value. A
  // preference of 0 takes construction out altogether instead of ranking it last, so the best
  // remaining score is Harvest at 5 x 3 = 15, ahead of Craft at 4 x 3 = 12.
  unwilling.s.world().ecs.get<WorkPreferences>(unwilling.pawn)->preferences.insert_or_assign("Construction", 0);
  unwilling.s.run();
  ASSERT_NE(unwilling.job(), nullptr);
  EXPECT_EQ(*unwilling.job(), (Job{JobType::Harvest, 0, job_data::None{}, {}}));
  // A job that was passed over must leave no claim behind, or the site would stay closed to other
  // builders.
  EXPECT_FALSE(unwilling.s.world().ecs.has<Reserved>(unwilling.hut));
}

TEST(OfferScenarioTest, AHungryPawnThatSeesFoodEatsBeforeAnyWork) {
  Colony c;
  c.s.spawn("Berry", "map_a", 4, 2);
  // Exactly at the hunger threshold, with a berry two cells away and all three kinds of work still
  // on offer, so Eat has to win by outranking them and not for want of competition.
  c.s.world().ecs.get<Hunger>(c.pawn)->current = 50.0;
  c.s.run();
  ASSERT_NE(c.job(), nullptr);
  EXPECT_EQ(*c.job(), (Job{JobType::Eat, 0, job_data::None{}, {}}));
}

TEST(OfferScenarioTest, OfferThresholdsAtTheirExactBoundaries) {
  struct Case {
    const char* name;
    // Changes one value on a colony that is otherwise ready for every job in the table, so the
    // outcome can be put down to that value alone.
    std::function<void(GameWorld&, Entity pawn, Entity hut)> arrange;
    JobType job;
    bool offered;
  };
  // Values come in pairs on either side of a limit. Hunger and tiredness trigger at or above
  // theirs, while mood triggers at or below: 30.0 brings a Leisure offer and 30.01 does not.
  const std::vector<Case> cases = {
      {"hunger exactly 50", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Hunger>(p)->current = 50.0; },
       JobType::Eat, true},
      {"hunger 49.99", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Hunger>(p)->current = 49.99; }, JobType::Eat,
       false},
      {"hunger 100 with the eating cooldown",
       [](GameWorld& w, Entity p, Entity) {
         // Hunger is far over the limit of 50 here, so the cooldown is the only thing that can
         // hold the Eat offer back.
         w.ecs.get<Hunger>(p)->current = 100.0;
         w.ecs.insert(p, EatNeedCooldown{1});
       },
       JobType::Eat, false},
      {"tiredness exactly 60", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Tiredness>(p)->current = 60.0; },
       JobType::Sleep, true},
      {"tiredness 59.99", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Tiredness>(p)->current = 59.99; },
       JobType::Sleep, false},
      {"mood exactly 30", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Mood>(p)->current = 30.0; },
       JobType::Leisure, true},
      {"mood 30.01", [](GameWorld& w, Entity p, Entity) { w.ecs.get<Mood>(p)->current = 30.01; }, JobType::Leisure,
       false},
      {"blueprint work just short of required",
       [](GameWorld& w, Entity, Entity hut) { w.ecs.get<UnderConstruction>(hut)->work_done = 9.999; },
       JobType::Construct, true},
      {"blueprint work equal to required",
       [](GameWorld& w, Entity, Entity hut) { w.ecs.get<UnderConstruction>(hut)->work_done = 10.0; },
       JobType::Construct, false},
  };
  for (const Case& c : cases) {
    // A new colony for each case keeps one case's changes from reaching the next.
    Colony colony;
    // Food and a statue are present in every case, so a missing Eat or Leisure offer comes from
    // the threshold and not from the lack of a target.
    colony.s.spawn("Berry", "map_a", 4, 2);
    colony.s.spawn("Statue", "map_a", 2, 5);
    GameWorld& w = colony.s.world();
    c.arrange(w, colony.pawn, colony.hut);
    bool offered = false;
    // Asks for the offers directly, without running a tick. Offers of other kinds may be in the
    // list as well, so the check is for the presence of one kind and not for which offer would
    // win.
    for (const world::IdleOffer& o : testing::job_offers(w, colony.pawn)) offered = offered || o.job_type == c.job;
    EXPECT_EQ(offered, c.offered) << c.name;
  }
}

TEST(OfferScenarioTest, APawnWithNothingButPawnIsOfferedOnlyWander) {
  Colony c;
  c.s.spawn("Berry", "map_a", 4, 2);
  c.s.spawn("Statue", "map_a", 2, 5);
  // Built from a position and the pawn marker alone, with none of the needs or preferences the
  // other tests adjust. Taking the eyes away as well leaves the nearby berry and statue unable to
  // tempt it.
  const Entity bare = c.s.world().spawn_raw(Position{3, 3, "map_a"}, Pawn{}).first;
  c.s.world().ecs.remove<Eyes>(bare);
  std::vector<world::IdleOffer> offers;
  // The lambda fills a local by reference, so that local has to outlive the run, and the offers
  // are checked only afterwards.
  c.s.command([&](GameWorld& w) { offers = testing::job_offers(w, bare); });
  c.s.run();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].job_type, JobType::Wander);
  EXPECT_EQ(offers[0].priority, 1u);
  // Wandering belongs to no category of work, so there is no preference to look up for it.
  EXPECT_FALSE(offers[0].work_category);
  ASSERT_NE(c.s.world().ecs.get<Job>(bare), nullptr);
  EXPECT_EQ(c.s.world().ecs.get<Job>(bare)->kind, JobType::Wander);
}

}  // namespace offer_scenario_test
}  // namespace ormela::jobs
