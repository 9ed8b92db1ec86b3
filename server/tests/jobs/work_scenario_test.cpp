// Pawns at work through the whole tick pipeline: gathering (harvesting, chopping, mining), building
// and planting finished by the blueprint slot, and spoiled food leaving the world.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/scenario.hpp"
#include "events/skills.hpp"
#include "world/faction_ownership.hpp"
#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"

namespace ormela::jobs {
namespace work_scenario_test {

using world::ActiveTask;
using world::Entity;
using world::Job;
using world::JobData;
using world::JobType;
using world::Task;
namespace job_data = world::job_data;
namespace task = world::task;

using namespace testing::scenario_names;

// The base content, and: berries (perishable after one hour), a berry bush that grows back to its
// second stage, a tree, a boulder, stone, a wall to build and a sapling to plant.
registry::Registry work_registry() {
  registry::Registry r = testing::scenario_registry();
  registry::EntityDef berry = haulable_item_def("Berry", 10);
  berry.edible = registry::EdibleDef{5.0, 1};
  add_def(r, berry);
  registry::EntityDef bush = scenario_def("BerryBush");
  // Full growth is 10.0 over four stages, numbered 0 to 3. The last value sends a harvested bush
  // back to stage 1 instead of stage 0.
  bush.growable = registry::GrowableDef{10.0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1};
  bush.harvestable = registry::HarvestableDef{5};
  bush.harvest_yields = {registry::ItemCount{"Berry", 3, std::nullopt}};
  add_def(r, bush);
  registry::EntityDef tree = scenario_def("Tree");
  tree.blocking = true;
  tree.choppable = registry::ChoppableDef{5};
  tree.chop_yields = {registry::ItemCount{"Log", 4, std::nullopt}};
  add_def(r, tree);
  registry::EntityDef boulder = scenario_def("Boulder");
  boulder.blocking = true;
  boulder.mineable = registry::MineableDef{8};
  boulder.mine_yields = {registry::ItemCount{"Stone", 2, std::nullopt}};
  add_def(r, boulder);
  add_def(r, haulable_item_def("Stone", 20));
  registry::EntityDef wall = scenario_def("Wall");
  wall.blocking = true;
  // A wall asks for two logs, which supplied_wall strikes off the site so that the tests can go
  // straight to the building work.
  wall.buildable = registry::BuildableDef{
      {registry::ItemCount{"Log", 2, std::nullopt}}, 10.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  add_def(r, wall);
  registry::EntityDef sapling = scenario_def("Sapling");
  sapling.plantable = registry::PlantableDef{{}, 5.0, false};
  sapling.harvestable = registry::HarvestableDef{4};
  add_def(r, sapling);
  return r;
}

// From the next tick on the pawn holds a job of `kind` at `state` and runs `task`; a task of n ticks
// completes in the n-th tick run.
void give_task(Scenario& s, Entity pawn, JobType kind, std::uint32_t state, JobData data, Task task) {
  // Captured by copy, because the command runs in the next tick, after this function has returned.
  // Job and task go in together and skip planning and walking, so the state must be the one in
  // which that job does its work: callers pass 2 for gathering and 10 for building and planting,
  // with the pawn already next to the target.
  s.command([=](GameWorld& w) {
    w.ecs.insert(pawn, Job{kind, state, data, {}});
    w.ecs.insert(pawn, ActiveTask{task, 0});
  });
}

// (kind, count) of the haulable stacks lying on a cell, in store order.
std::vector<std::pair<std::string, std::uint32_t>> items_at(Scenario& s, std::int32_t x, std::int32_t y) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  // A stack needs a position to be counted, so carried items are left out, and so are trees or
  // sites on the same cell. The area is not compared: a test with stacks on two maps would see
  // both.
  s.world().ecs.each<Position, EntityType, ItemStack, Haulable>(
      [&](Entity, const Position& p, const EntityType& t, const ItemStack& st, const Haulable&) {
        if (p.x == x && p.y == y) out.emplace_back(t.str(), st.count);
      });
  return out;
}

// Whether the update holds a removal of `id`.
bool removed(const server_msg::StateUpdate* update, std::string_view id) {
  const std::vector<std::string> kinds = testing::delta_kinds(update, id);
  // Looks for the removal anywhere among the entity's changes, because one update can hold a full
  // record of it first and the removal after.
  return std::find(kinds.begin(), kinds.end(), "Destroy") != kinds.end();
}

using Items = std::vector<std::pair<std::string, std::uint32_t>>;

// A ripe bush designated for harvest by "ana".
Entity ripe_bush(Scenario& s, std::int32_t x, std::int32_t y) {
  const Entity bush = s.spawn("BerryBush", "map_a", x, y);
  GameWorld& w = s.world();
  // Growth is set by hand to its full 10.0 and to the last stage, 3, and the two must agree.
  // Harvestable is put in to match, so the bush is ripe without running the ticks it would take to
  // grow.
  w.ecs.get<Growable>(bush)->current = 10.0;
  w.ecs.get<Growable>(bush)->stage = 3;
  w.ecs.insert(bush, Harvestable{true, 5});
  world::designate_entity(w, bush, DesignationKind::Harvest, "ana");
  return bush;
}

// The pawn starts next to the bush with three ticks of work. Two ticks must leave the cell empty;
// the third must bring the yield, the regrowth, the lifted designation, the experience and the
// client update all at once.
TEST(WorkScenarioTest, AHarvestedBushGivesBerriesGrowsBackAndTeachesTheHarvester) {
  Scenario s(work_registry());
  s.area("map_a", 6, 6).subscribe("map_a");
  const Entity bush = ripe_bush(s, 2, 2);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 3, "ana");
  give_task(s, ana, JobType::Harvest, 2, job_data::TargetEntity{bush}, task::Harvest{bush, 3});
  s.run(2);
  EXPECT_TRUE(items_at(s, 2, 2).empty()) << "nothing before the work is done";
  s.run();

  EXPECT_EQ(items_at(s, 2, 2), (Items{{"Berry", 3}}));
  const GameWorld& w = s.world();
  EXPECT_EQ(w.ecs.get<Growable>(bush)->stage, 1u);
  // The bush does not restart at the lower edge of its new stage: of four equal quarters of 10,
  // the second runs from 2.5 to 5, and 3.75 is its middle.
  EXPECT_DOUBLE_EQ(w.ecs.get<Growable>(bush)->current, 3.75);
  EXPECT_EQ(w.ecs.get<Render>(bush)->sprite_x, 1u);
  EXPECT_FALSE(w.ecs.has<Designated>(bush));
  EXPECT_FALSE(w.ecs.has<Harvestable>(bush));
  EXPECT_EQ(w.ecs.get<Skills>(ana)->xp_for("Harvest"), events::skills::kXpPerTask);
  EXPECT_EQ(s.lines_with("Harvest complete"), std::vector<std::string>{"[jobs] Harvest complete at (2,2): 1 yield types"});

  const auto* update = s.update(s.last().tick, "map_a");
  // The bush outlives its harvest, so clients must get a full record of it, in which the two
  // dropped components are absent.
  const SerializedEntity* seen = testing::full_record(update, s.id(bush));
  ASSERT_NE(seen, nullptr) << "clients see the harvested bush in the same tick";
  EXPECT_FALSE(seen->harvestable.has_value());
  EXPECT_FALSE(seen->designated.has_value());
}

// Both cases harvest the same ripe, choppable tree and differ only in the stage it returns to.
// With a post-harvest stage of 1 the tree lands on that stage and stays choppable; with none set
// it falls back to its first stage and loses Choppable.
TEST(WorkScenarioTest, AHarvestedPlantStaysChoppableOnlyWhileItSitsAtItsPostHarvestStage) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> post_harvest_stage;
    bool choppable;
  };
  const std::vector<Case> cases = {
      {"back to its post-harvest stage: still choppable", 1, true},
      {"back to its first stage: no longer choppable", std::nullopt, false},
  };
  for (const Case& c : cases) {
    registry::Registry r = work_registry();
    registry::EntityDef fruit_tree = scenario_def("FruitTree");
    fruit_tree.growable = registry::GrowableDef{10.0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, c.post_harvest_stage};
    fruit_tree.harvestable = registry::HarvestableDef{5};
    fruit_tree.harvest_yields = {registry::ItemCount{"Berry", 2, std::nullopt}};
    fruit_tree.choppable = registry::ChoppableDef{7};
    add_def(r, fruit_tree);
    // The registry is moved into the scenario, so the fruit tree has to be added before this line,
    // and each case builds its own registry and world.
    Scenario s(std::move(r));
    s.area("map_a", 6, 6).subscribe("map_a").start_at(1);  // clear of the growth runs
    const Entity tree = s.spawn("FruitTree", "map_a", 2, 2);
    GameWorld& w = s.world();
    w.ecs.get<Growable>(tree)->current = 10.0;
    w.ecs.get<Growable>(tree)->stage = 3;
    w.ecs.insert(tree, Harvestable{true, 5});
    w.ecs.insert(tree, Choppable{7});  // ripe, so choppable
    world::designate_entity(w, tree, DesignationKind::Harvest, "ana");
    const Entity ana = s.spawn("Colonist", "map_a", 2, 3, "ana");
    give_task(s, ana, JobType::Harvest, 2, job_data::TargetEntity{tree}, task::Harvest{tree, 2});
    s.run(2);

    // Checked first with an assertion: if the harvest had not happened, the tree would still hold
    // the Choppable given above and the first case would pass for the wrong reason.
    ASSERT_EQ(s.lines_with("Harvest complete").size(), 1u) << c.name;
    EXPECT_EQ(w.ecs.has<Choppable>(tree), c.choppable) << c.name;
    const SerializedEntity* seen = testing::full_record(s.update(s.last().tick, "map_a"), s.id(tree));
    ASSERT_NE(seen, nullptr) << c.name;
    EXPECT_EQ(seen->choppable.has_value(), c.choppable) << c.name << ": clients see it in the same tick";
  }
}

TEST(WorkScenarioTest, AChoppedTreeLeavesItsLogsAndItsCellAndClientsSeeItGo) {
  Scenario s(work_registry());
  s.area("map_a", 6, 6).subscribe("map_a");
  const Entity tree = s.spawn("Tree", "map_a", 3, 2);
  world::designate_entity(s.world(), tree, DesignationKind::Chop, "ana");
  const Entity ana = s.spawn("Colonist", "map_a", 3, 3, "ana");
  // The id is read while the tree exists; after the run the entity is gone, but the update still
  // has to be searched by it.
  const std::string tree_id = s.id(tree);
  // Shows that the tree blocked its cell to begin with, without which finding the cell open after
  // the chop would prove nothing.
  ASSERT_TRUE(s.world().cartographer.is_blocking("map_a", 3, 2));
  give_task(s, ana, JobType::Chop, 2, job_data::TargetEntity{tree}, task::Chop{tree, 2});
  s.run(2);

  EXPECT_EQ(items_at(s, 3, 2), (Items{{"Log", 4}}));
  EXPECT_FALSE(s.world().cartographer.is_blocking("map_a", 3, 2));
  // Its designation was cleared before it went: the change, then the removal.
  EXPECT_EQ(testing::delta_kinds(s.update(s.last().tick, "map_a"), tree_id), (std::vector<std::string>{"Full", "Destroy"}));
  EXPECT_FALSE(s.world().ecs.contains(tree)) << "gone once its removal was sent";
  EXPECT_EQ(s.world().ecs.get<Skills>(ana)->xp_for("Chop"), events::skills::kXpPerTask);
}

// Both pawns complete their work on one target in the same tick, so the second finishes on
// something already gathered. Gathering twice would show as a larger count, such as 6 berries
// instead of 3, or as an extra stack.
TEST(WorkScenarioTest, TwoPawnsFinishingTheSameTargetInOneTickGatherItOnce) {
  struct Case {
    std::string name;
    std::string def;
    JobType kind;
    Task task;  // its target is filled in
    Items left;
  };
  const std::vector<Case> cases = {
      {"harvest", "BerryBush", JobType::Harvest, task::Harvest{Entity{}, 2}, {{"Berry", 3}}},
      {"chop", "Tree", JobType::Chop, task::Chop{Entity{}, 2}, {{"Log", 4}}},
      {"mine", "Boulder", JobType::Mine, task::Mine{Entity{}, 2}, {{"Stone", 2}}},
  };
  for (const Case& c : cases) {
    Scenario s(work_registry());
    s.area("map_a", 6, 6);
    // Only the bush needs preparing, as it has to be ripe to give anything; the tree and the
    // boulder can be worked as spawned.
    const Entity target = c.def == "BerryBush" ? ripe_bush(s, 2, 2) : s.spawn(c.def, "map_a", 2, 2);
    Task task = c.task;
    std::visit([&](auto& t) {
      // The visitor must compile for each alternative of the task variant, so the requires test
      // leaves out those that have no target member. The table cannot hold the target itself,
      // because the entity exists only once the case's world is built.
      if constexpr (requires { t.target; }) t.target = target;
    }, task);
    for (const std::int32_t x : {1, 3}) {
      const Entity pawn = s.spawn("Colonist", "map_a", x, 3, "ana");
      give_task(s, pawn, c.kind, 2, job_data::TargetEntity{target}, task);
    }
    // One tick more than the work takes, so that a late second yield would also be seen.
    s.run(3);
    EXPECT_EQ(items_at(s, 2, 2), c.left) << c.name;
  }
}

// Pairs each kind of work with a target that lacks what the work needs. When the task runs out the
// designation must go, or the target would stay marked for work that cannot succeed; the target
// itself must survive, unreserved and with nothing dropped around it.
TEST(WorkScenarioTest, WorkOnATargetThatCannotTakeItLiftsTheOrderAndChangesNothingElse) {
  struct Case {
    std::string name;
    std::string def;  // the target, at (2, 2)
    JobType kind;
    Task task;  // its target is filled in
    DesignationKind designation;
  };
  const std::vector<Case> cases = {
      {"chop a colonist", "Colonist", JobType::Chop, task::Chop{Entity{}, 2}, DesignationKind::Chop},
      {"mine a colonist", "Colonist", JobType::Mine, task::Mine{Entity{}, 2}, DesignationKind::Mine},
      {"harvest a colonist", "Colonist", JobType::Harvest, task::Harvest{Entity{}, 2}, DesignationKind::Harvest},
      {"mine a tree", "Tree", JobType::Mine, task::Mine{Entity{}, 2}, DesignationKind::Mine},
      {"chop a boulder", "Boulder", JobType::Chop, task::Chop{Entity{}, 2}, DesignationKind::Chop},
      {"harvest a loose berry", "Berry", JobType::Harvest, task::Harvest{Entity{}, 2}, DesignationKind::Harvest},
  };
  for (const Case& c : cases) {
    Scenario s(work_registry());
    s.area("map_a", 6, 6).subscribe("map_a");
    const Entity target = c.def == "Colonist" ? s.spawn(c.def, "map_a", 2, 2, "ana") : s.spawn(c.def, "map_a", 2, 2);
    world::designate_entity(s.world(), target, c.designation, "ana");
    Task task = c.task;
    std::visit([&](auto& t) {
      if constexpr (requires { t.target; }) t.target = target;
    }, task);
    const Entity ana = s.spawn("Colonist", "map_a", 2, 3, "ana");
    give_task(s, ana, c.kind, 2, job_data::TargetEntity{target}, task);
    // The loose berry is itself a stack on this cell, so the later check compares with what lay
    // here before and not with an empty cell.
    const Items before = items_at(s, 2, 2);
    s.run(3);

    EXPECT_TRUE(s.world().ecs.contains(target)) << c.name;
    EXPECT_FALSE(s.world().queued_for_destruction(target)) << c.name;
    EXPECT_FALSE(s.world().ecs.has<Designated>(target)) << c.name;
    EXPECT_FALSE(s.world().ecs.has<Reserved>(target)) << c.name;
    EXPECT_EQ(items_at(s, 2, 2), before) << c.name << ": no yields";
    // The gathering log lines contain this text, so finding none shows that the work was not
    // reported as done either.
    EXPECT_TRUE(s.lines_with("complete at").empty()) << c.name;
  }
}

TEST(WorkScenarioTest, YieldsMergeIntoTheStacksAroundTheirCellAndTheRestLiesBeside) {
  Scenario s(work_registry());
  s.area("map_a", 6, 6);
  const Entity tree = s.spawn("Tree", "map_a", 3, 2);
  const Entity logs = s.spawn("Log", "map_a", 3, 1);  // north of the tree, room for 2 more
  // Stacks of logs hold 10, so this one takes 2 of the tree's 4. The other 2 do not fit and form a
  // new stack on the tree's cell.
  s.world().ecs.get<ItemStack>(logs)->count = 8;
  const Entity ana = s.spawn("Colonist", "map_a", 3, 3, "ana");
  world::designate_entity(s.world(), tree, DesignationKind::Chop, "ana");
  give_task(s, ana, JobType::Chop, 2, job_data::TargetEntity{tree}, task::Chop{tree, 2});
  s.run(2);

  EXPECT_EQ(items_at(s, 3, 1), (Items{{"Log", 10}}));
  EXPECT_EQ(items_at(s, 3, 2), (Items{{"Log", 2}})) << "the rest where the tree stood";
}

// Neither pawn's skill is set here. The 8 and 4 ticks are written into the tasks, so this checks
// only that mining lasts as long as its task says; how the planner arrives at those counts is
// checked in TheMinersSkillShortensTheMiningThePlannerGivesIt.
TEST(WorkScenarioTest, ASkilledMinerNeedsFewerTicks) {
  // The planner turns a rock's work into the task's ticks; here the two counts it gives a novice
  // and a miner are run side by side.
  Scenario s(work_registry());
  s.area("map_a", 8, 4);
  const Entity novice_rock = s.spawn("Boulder", "map_a", 1, 1);
  const Entity expert_rock = s.spawn("Boulder", "map_a", 5, 1);
  const Entity novice = s.spawn("Colonist", "map_a", 1, 2, "ana");
  const Entity expert = s.spawn("Colonist", "map_a", 5, 2, "ana");
  give_task(s, novice, JobType::Mine, 2, job_data::TargetEntity{novice_rock}, task::Mine{novice_rock, 8});
  give_task(s, expert, JobType::Mine, 2, job_data::TargetEntity{expert_rock}, task::Mine{expert_rock, 4});
  // After 4 ticks the shorter task is done and the longer one is halfway; 4 more bring it to its
  // 8.
  s.run(4);
  EXPECT_EQ(items_at(s, 5, 1), (Items{{"Stone", 2}}));
  EXPECT_TRUE(items_at(s, 1, 1).empty());
  s.run(4);
  EXPECT_EQ(items_at(s, 1, 1), (Items{{"Stone", 2}}));
}

// Where the pawn stands.
std::pair<std::int32_t, std::int32_t> cell_of(Scenario& s, Entity e) {
  const Position* at = s.world().ecs.get<Position>(e);
  // A pawn without a position gives (-1, -1), which lies off the map and so matches no cell a test
  // expects.
  return at != nullptr ? std::pair{at->x, at->y} : std::pair{-1, -1};
}

// Here no task is handed out: the pawn starts with only a designated target four cells to its east
// and must find the job, plan it, walk and work by itself. This covers the steps that give_task
// skips in the other tests.
TEST(WorkScenarioTest, ADesignatedTargetIsOfferedPlannedWalkedToAndGathered) {
  struct Case {
    std::string kind;
    std::function<Entity(Scenario&)> target;  // at (5, 2), designated for "ana"
    Items left;
  };
  const auto designated = [](std::string def, DesignationKind kind) {
    // The inner function is called later, from the case table, so it keeps its own copies of the
    // definition name and the kind.
    return [def, kind](Scenario& s) {
      const Entity e = s.spawn(def, "map_a", 5, 2);
      world::designate_entity(s.world(), e, kind, "ana");
      return e;
    };
  };
  const std::vector<Case> cases = {
      {"Harvest", [](Scenario& s) { return ripe_bush(s, 5, 2); }, {{"Berry", 3}}},
      {"Chop", designated("Tree", DesignationKind::Chop), {{"Log", 4}}},
      {"Mine", designated("Boulder", DesignationKind::Mine), {{"Stone", 2}}},
  };
  for (const Case& c : cases) {
    Scenario s(work_registry());
    s.area("map_a", 8, 5);
    const Entity target = c.target(s);
    const Entity ana = s.spawn("Colonist", "map_a", 1, 2, "ana");
    ASSERT_TRUE(s.run_until([&] { return !items_at(s, 5, 2).empty(); }, 100)) << c.kind;

    EXPECT_EQ(items_at(s, 5, 2), c.left) << c.kind;
    // Comparing with a list of exactly one line also shows that the job was planned once. The pawn
    // comes from (1,2), so (4,2) is the nearest cell beside the target at (5,2).
    EXPECT_EQ(s.lines_with("[jobs] " + c.kind + ": target"),
              std::vector<std::string>{"[jobs] " + c.kind + ": target at (5,2) moving to (4,2)"})
        << c.kind;
    EXPECT_EQ(cell_of(s, ana), (std::pair{4, 2})) << c.kind << ": worked from next to the target";
    EXPECT_EQ(s.world().ecs.get<Skills>(ana)->xp_for(c.kind), events::skills::kXpPerTask) << c.kind;
    EXPECT_FALSE(s.world().ecs.has<Designated>(target)) << c.kind;
    // The harvested bush is still standing after its work, so these extra ticks give the pawn time
    // to start on it again if the order had not been lifted.
    s.run(20);
    EXPECT_EQ(items_at(s, 5, 2), c.left) << c.kind << ": gathered once";
  }
}

TEST(WorkScenarioTest, TheMinersSkillShortensTheMiningThePlannerGivesIt) {
  Scenario s(work_registry());
  s.area("map_a", 12, 6);
  struct Miner {
    Entity pawn;
    // Ties the miner to the rock in its own column. The timing below holds only if each pawn takes
    // that rock, which is why the two pairs stand nine columns apart.
    std::int32_t rock_x;
    std::optional<std::uint32_t> ticks;  // of the Mine task planned
    std::optional<std::uint64_t> started;
    std::optional<std::uint64_t> done;   // the tick its stone appeared
  };
  std::vector<Miner> miners;
  for (const std::int32_t x : {1, 10}) {
    world::designate_entity(s.world(), s.spawn("Boulder", "map_a", x, 1), DesignationKind::Mine, "ana");
    miners.push_back(Miner{s.spawn("Colonist", "map_a", x, 4, "ana"), x, std::nullopt, std::nullopt, std::nullopt});
  }
  s.world().ecs.get<Skills>(miners[1].pawn)->xp.insert_or_assign("Mine", 1500);  // the best skill there is

  // Asked after each tick, this also records as it goes: the first tick in which the pawn is seen
  // with a Mine task, the length of that task, and the first tick with stone on the rock's cell.
  // The guards keep later ticks from overwriting those values.
  const auto both_done = [&] {
    for (Miner& m : miners) {
      const ActiveTask* active = s.world().ecs.get<ActiveTask>(m.pawn);
      const auto* mining = active != nullptr ? std::get_if<task::Mine>(&active->task) : nullptr;
      if (mining != nullptr && !m.started) {
        m.started = s.last().tick;
        m.ticks = mining->ticks;
      }
      if (!m.done && !items_at(s, m.rock_x, 1).empty()) m.done = s.last().tick;
    }
    return miners[0].done && miners[1].done;
  };
  ASSERT_TRUE(s.run_until(both_done, 100));

  // The rock asks for 8 ticks of work; the best miner needs 0.55 of it.
  EXPECT_EQ(miners[0].ticks, 8u);
  // 8 x 0.55 = 4.4, which the planner gives as 4 whole ticks.
  EXPECT_EQ(miners[1].ticks, 4u);
  for (const Miner& m : miners) {
    ASSERT_TRUE(m.started && m.ticks);
    // The task is first seen at the end of the tick that started it, and its work fills the ticks
    // after that. A task of 8 first seen at tick 20 would therefore leave its stone at tick 28.
    EXPECT_EQ(*m.done - *m.started, *m.ticks);
  }
}

// The blueprint of a wall at (x, y) for "ana", with its materials in.
Entity supplied_wall(Scenario& s, std::int32_t x, std::int32_t y) {
  // The order answers only that it was done and does not return the site, so the site is looked up
  // by its cell below.
  const auto made = orders::create_construction(s.world(), "ana", "map_a", "Wall", x, y, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<world::Done>(made));
  Entity wall{};
  s.world().ecs.each<UnderConstruction, Position>([&](Entity e, UnderConstruction& site, const Position& p) {
    if (p.x != x || p.y != y) return;
    // Emptying the list stands in for hauling the logs, so the building work can start at once.
    site.needed.clear();
    wall = e;
  });
  return wall;
}

// A planting site of a sapling at (x, y) for "ana".
Entity sapling_site(Scenario& s, std::int32_t x, std::int32_t y) {
  // create_planting takes the faction's entity where create_construction takes the player's name.
  // The faction is created if needed, so this can run before any pawn of ana's exists.
  const Entity faction = world::find_or_create_faction(s.world(), "ana", "ana");
  EXPECT_TRUE(std::holds_alternative<world::Done>(orders::create_planting(s.world(), faction, "map_a", "Sapling", x, y)));
  Entity site{};
  s.world().ecs.each<BeingPlanted, Position>([&](Entity e, const BeingPlanted&, const Position& p) {
    if (p.x == x && p.y == y) site = e;
  });
  return site;
}

// Finishing takes two steps: the job reports the work complete, then the site is turned into a
// wall. Both must fall in the third tick, with no tick between them in which the work is done but
// the site remains.
TEST(WorkScenarioTest, ABlueprintIsFinishedInTheTickItsWorkCompletes) {
  Scenario s(work_registry());
  s.area("map_a", 6, 6).subscribe("map_a");
  const Entity wall = supplied_wall(s, 2, 2);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 3, "ana");
  give_task(s, ana, JobType::Construct, 10, job_data::Construction{wall, {}}, task::Build{wall, 3});
  s.run(2);
  EXPECT_TRUE(s.world().ecs.has<UnderConstruction>(wall));
  s.run();

  EXPECT_EQ(s.lines_with("[jobs] Build"), std::vector<std::string>{"[jobs] Build: construction complete"});
  const std::vector<std::string>& log = s.last().log;
  // Both lines are searched in the log of one tick, so finding them proves the same tick, and
  // comparing their places proves that the work completed before the site was finalized.
  const auto built = std::find(log.begin(), log.end(), "[jobs] Build: construction complete");
  const auto finalized = std::find(log.begin(), log.end(), "[world] Construction 'Wall' finalized at (2,2)");
  ASSERT_NE(built, log.end());
  ASSERT_NE(finalized, log.end()) << "finished in the same tick";
  EXPECT_LT(built, finalized);
  EXPECT_FALSE(s.world().ecs.has<UnderConstruction>(wall));
  EXPECT_EQ(s.world().ecs.get<Skills>(ana)->xp_for("Construction"), events::skills::kXpPerTask);
  const SerializedEntity* seen = testing::full_record(s.update(s.last().tick, "map_a"), s.id(wall));
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(seen->under_construction.has_value());
}

// What a row of the period table watches for: the tick it first happens.
struct PeriodCase {
  std::string name;
  // Runs once on a scenario already set to its start tick and returns the check to ask after each
  // tick. The check outlives the setup call, so it must hold copies of what it needs, such as an
  // id, and no references to locals.
  std::function<std::function<bool(const Scenario&)>(Scenario&)> setup;  // answers the check
  std::uint64_t expected;
};

TEST(WorkScenarioTest, SpoilingWaitsForItsPeriodWhileSitesAreFinishedOnTheirTick) {
  constexpr std::uint64_t kStart = 1000;
  // Lies past the latest expected tick, 1020, so an event that does not come ends the loop with no
  // tick recorded and fails the comparison.
  constexpr std::uint64_t kLast = 1025;
  // A berry on the map spoiling at `expires`: the tick its removal is sent.
  const auto berry = [](std::uint64_t expires) {
    return [expires](Scenario& s) -> std::function<bool(const Scenario&)> {
      const Entity e = s.spawn("Berry", "map_a", 4, 4);
      s.world().ecs.get<Perishable>(e)->expires_at_tick = expires;
      const std::string id = s.id(e);
      return [id](const Scenario& sc) { return removed(sc.update(sc.last().tick, "map_a"), id); };
    };
  };
  // A site whose work task of `ticks` starts at kStart: the tick it is finished.
  const auto site = [](bool building, std::uint32_t ticks) {
    return [building, ticks](Scenario& s) -> std::function<bool(const Scenario&)> {
      const Entity pawn = s.spawn("Colonist", "map_a", 1, 2, "ana");
      if (building) {
        const Entity wall = supplied_wall(s, 1, 1);
        give_task(s, pawn, JobType::Construct, 10, job_data::Construction{wall, {}}, task::Build{wall, ticks});
      } else {
        const Entity sapling = sapling_site(s, 1, 1);
        give_task(s, pawn, JobType::Plant, 10, job_data::Planting{sapling, {}}, task::Plant{sapling, ticks});
      }
      return [](const Scenario& sc) {
        for (const std::string& line : sc.last().log) {
          // Matches a finished wall and a finished planting alike, since the check looks only for
          // this word in the tick's log.
          if (line.find("finalized") != std::string::npos) return true;
        }
        return false;
      };
    };
  };
  // Spoiled food is cleared on ticks divisible by 10, and an expiry on that very tick counts: 1005
  // and 1010 both go at 1010, while 1011 waits for 1020. Work follows no such period: 4 ticks from
  // 1000 are 1000 to 1003, and the blueprint is finished in the last of them.
  const std::vector<PeriodCase> cases = {
      {"berry spoiling at 1005", berry(1005), 1010},
      {"berry spoiling at 1010", berry(1010), 1010},
      {"berry spoiling at 1011", berry(1011), 1020},
      {"berry already spoiled", berry(3), 1000},
      {"blueprint whose work ends at 1003", site(true, 4), 1003},
      {"planting whose work ends at 1007", site(false, 8), 1007},
  };
  for (const PeriodCase& c : cases) {
    Scenario s(work_registry());
    s.area("map_a", 6, 6).subscribe("map_a").start_at(kStart);
    const auto happened = c.setup(s);
    std::optional<std::uint64_t> first;
    while (s.next_tick() <= kLast && !first) {
      s.run();
      if (happened(s)) first = s.last().tick;
    }
    EXPECT_EQ(first, c.expected) << c.name;
  }
}

// The berry is carried, so it has no cell, and its removal must also reach the inventory that
// lists it. Otherwise the holder would keep the id of an entity that no longer exists.
TEST(WorkScenarioTest, ACarriedBerrySpoilsInItsHoldersInventory) {
  Scenario s(work_registry());
  s.area("map_a", 6, 6).subscribe("map_a").subscribe("").start_at(1000);
  const Entity ana = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const auto [berry, berry_id] =
      s.world().create_entity(EntityType("Berry"), ItemStack{2, 10}, Edible{5.0}, Perishable{1004});
  s.world().ecs.get<Inventory>(ana)->items.push_back(berry_id);
  // Runs ticks 1000 to 1009. The berry expires at 1004 but stays in the inventory until the next
  // clearing tick, 1010, which the single run below reaches.
  s.run(10);
  EXPECT_EQ(s.world().ecs.get<Inventory>(ana)->items, std::vector<std::string>{berry_id}) << "usable until it spoils";
  s.run();

  EXPECT_EQ(s.last().tick, 1010u);
  EXPECT_TRUE(s.world().ecs.get<Inventory>(ana)->items.empty());
  const SerializedEntity* seen = testing::full_record(s.update(1010, "map_a"), s.id(ana));
  ASSERT_NE(seen, nullptr) << "clients see the holder's new inventory";
  ASSERT_TRUE(seen->inventory.has_value());
  EXPECT_TRUE(seen->inventory->items.empty());
  EXPECT_EQ(testing::delta_kinds(s.update(1010, ""), berry_id), std::vector<std::string>{"Destroy"});
  EXPECT_FALSE(s.world().ecs.contains(berry));
}

}  // namespace work_scenario_test
}  // namespace ormela::jobs
