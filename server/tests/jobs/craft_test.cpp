/*
 * Drives craft::fsm one step at a time and checks the JobAction it returns and the state it
 * leaves. No tick loop runs here: a step names the next task without carrying it out, so the tests
 * move the pawn and write the delivered counts themselves where the outcome depends on them. The
 * path runs from state 0 through walking, picking up and delivering (1 to 4), back to choosing
 * until the inputs are complete, then to the work (10 and 11). Table rows each build a fresh
 * CraftWorld, so no row can influence another.
 */
#include "jobs/craft.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace craft_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using world::GameWorld;

registry::RecipeDef recipe(std::string id, std::vector<std::pair<const char*, std::uint32_t>> inputs, double work) {
  registry::RecipeDef r;
  r.id = std::move(id);
  r.name = r.id;
  for (const auto& [kind, count] : inputs) r.inputs.push_back(registry::ItemCount{kind, count, std::nullopt});
  r.outputs.push_back(registry::ItemCount{"Chair", 1, std::nullopt});
  r.work_required = work;
  r.workshops = {"Bench"};
  return r;
}

// The amounts cover the edges: "a5" has fractional work, "twice" needs 2 + 3 = 5 of one kind
// spread over two entries, "bare" has neither inputs nor work. The id "gone" must stay absent,
// since the tests use it as an unknown recipe.
registry::Registry recipes() {
  registry::Registry r;
  r.recipes = {
      recipe("ab", {{"A", 2}, {"B", 1}}, 20.0),
      recipe("a5", {{"A", 5}}, 12.7),
      recipe("twice", {{"A", 2}, {"A", 3}}, 0.0),
      recipe("bare", {}, 0.0),
  };
  return r;
}

// A pawn of "ana" at (2, 10) of a 30 by 30 map and her 1 by 1 workshop at (10, 10), which takes
// inputs from within `radius` steps.
struct CraftWorld {
  GameWorld world{recipes(), testing::registered_behaviours()};
  Entity pawn;
  Entity workshop;

  explicit CraftWorld(std::uint32_t radius = 10) {
    world.cartographer.create_map("map_a", 30, 30);
    pawn = world.spawn_raw(Position{2, 10, "map_a"}, Pawn{}, Inventory{{}, 10}, Owner{"ana"}).first;
    workshop = world.spawn_raw(Position{10, 10, "map_a"}, Workshop{"Bench", 1, radius}, WorkshopState{},
                               Owner{"ana"})
                   .first;
  }
  Job job(const char* recipe_id, std::uint32_t state = 0) const {
    return Job{JobType::Craft, state, job_data::CraftJob{workshop, recipe_id}, {}};
  }
  // The job goes in by reference, so repeated calls carry on from the state the last one set.
  // Pawn, items and delivered counts stay as they are until the test changes them.
  JobAction step(Job& job) { return craft::fsm(world, pawn, job); }
  // An item lying on the map; a count of 0 leaves it without stack.
  Entity item(const char* kind, std::int32_t x, std::int32_t y, std::uint32_t count) {
    const Entity e = world.spawn_raw(Position{x, y, "map_a"}, EntityType(kind)).first;
    if (count > 0) world.ecs.insert(e, ItemStack{count, 10});
    return e;
  }
  // Sets the total for the kind rather than adding to it. The workshop must still have its
  // WorkshopState, because the count is written straight through the pointer.
  void delivered(const char* kind, std::uint32_t count) {
    world.ecs.get<WorkshopState>(workshop)->craft_inputs_delivered.insert_or_assign(EntityType(kind), count);
  }
};

JobAction start(Task task) { return job_action::Start{std::move(task)}; }
JobAction move_to(std::int32_t x, std::int32_t y) { return start(task::MoveTo{x, y, "map_a"}); }
JobAction finished() { return job_action::Finished{}; }

TEST(CraftTest, EachInputIsFetchedAsOftenAsStillMissingThenTheRecipeIsWorked) {
  CraftWorld w;
  const Entity a = w.item("A", 5, 10, 5);
  const Entity b = w.item("B", 6, 12, 1);
  Job job = w.job("ab");

  EXPECT_EQ(w.step(job), move_to(4, 10));
  EXPECT_EQ(job.state, 1u);
  // The walk is done by hand because state 1 looks at where the pawn stands: away from the item it
  // would answer with another walk instead of the pick-up.
  w.world.set_position(w.pawn, Position{4, 10, "map_a"});
  EXPECT_EQ(w.step(job), start(task::PickUp{a, 6, 2})) << "two of the stack of five";
  EXPECT_EQ(w.step(job), move_to(9, 10));
  // The pawn still stands at (4, 10), so this step does not check that the workshop is near; a
  // delivery begun too far away is left to craft::on_start_failed.
  EXPECT_EQ(w.step(job), start(task::Deliver{w.workshop, 8}));
  EXPECT_EQ(job.state, 4u);

  // Two units meet the recipe's count for A, so the step from state 4 chooses again. From (4, 10)
  // the nearest cell beside B at (6, 12) is the diagonal one, (5, 11).
  w.delivered("A", 2);
  EXPECT_EQ(w.step(job), move_to(5, 11)) << "A is complete: B next";
  EXPECT_EQ(job.state, 1u);
  w.world.set_position(w.pawn, Position{5, 11, "map_a"});
  EXPECT_EQ(w.step(job), start(task::PickUp{b, 6, 1}));
  EXPECT_EQ(w.step(job), move_to(9, 11));
  EXPECT_EQ(w.step(job), start(task::Deliver{w.workshop, 8}));

  w.delivered("B", 1);
  EXPECT_EQ(w.step(job), move_to(9, 11)) << "every input is in: to the workshop";
  EXPECT_EQ(job.state, 10u);
  EXPECT_EQ(w.step(job), start(task::CraftWork{w.workshop, 20}));
  EXPECT_EQ(job.state, 11u);
  EXPECT_EQ(w.step(job), finished());
  EXPECT_EQ(job.data, w.job("ab").data) << "the job's data never changes";
}

// Each row takes one step with the pawn at (9, 9), which touches both the workshop at (10, 10) and
// the cell (8, 10). Items at x 8 can be picked up at once, items at x 12 need a walk to (11, 9),
// and x 2 is 8 cells from the workshop, beyond the radius of 3.
TEST(CraftTest, WhatAStepChoosesFromTheDeliveredCountsAndTheItemsOnThePickupTiles) {
  struct Lying {
    const char* kind;
    std::int32_t x;
    std::uint32_t count;  // 0: no stack
  };
  struct Case {
    const char* name;
    const char* recipe;
    std::uint32_t state;
    std::vector<std::pair<const char*, std::uint32_t>> delivered;
    std::vector<Lying> lying;  // on row 10; the pickup radius is 3, so x 7 to 13 lie on its tiles
    bool carry_a;
    // A function rather than a value, because the entities it names exist only once the row's
    // world is filled. The lambdas must stay without captures to convert to this pointer.
    JobAction (*expected)(const CraftWorld&, const std::vector<Entity>& items);
    std::uint32_t state_after;
  };
  const auto missing = [](const CraftWorld& w, const std::vector<Entity>&) {
    return JobAction(job_action::Blocked{"Missing crafting inputs", w.workshop});
  };
  // The count to pick up is the recipe's sum for the kind less what was delivered, limited by the
  // stack: 5 - 3 = 2 of ten, and 2 + 3 - 2 = 3 for "twice", where the first entry alone would
  // already look complete. An unknown recipe finishes the job at state 0 but blocks it at state 1.
  // A blocked step leaves the state unchanged.
  const std::vector<Case> cases = {
      {"what the input still lacks", "a5", 1, {{"A", 3}}, {{"A", 8, 10}}, false,
       [](const CraftWorld&, const std::vector<Entity>& i) { return start(task::PickUp{i[0], 6, 2}); }, 2},
      {"an item without stack is one unit", "a5", 1, {{"A", 3}}, {{"A", 8, 0}}, false,
       [](const CraftWorld&, const std::vector<Entity>& i) { return start(task::PickUp{i[0], 6, 1}); }, 2},
      {"a kind listed twice needs the sum", "twice", 1, {{"A", 2}}, {{"A", 8, 10}}, false,
       [](const CraftWorld&, const std::vector<Entity>& i) { return start(task::PickUp{i[0], 6, 3}); }, 2},
      {"a kind listed twice is complete at the sum", "twice", 0, {{"A", 5}}, {{"A", 8, 10}}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return move_to(9, 9); }, 10},
      {"A lies beyond the tiles: B is fetched", "ab", 0, {}, {{"A", 2, 10}, {"B", 12, 1}}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return move_to(11, 9); }, 1},
      {"only A missing, beyond the tiles", "ab", 0, {{"B", 1}}, {{"A", 2, 10}}, false, missing, 0},
      {"carried units of a still missing input go to the workshop first", "a5", 0, {}, {{"A", 8, 10}}, true,
       [](const CraftWorld&, const std::vector<Entity>&) { return move_to(9, 9); }, craft::kDeliverAtWorkshop},
      {"carried units of a delivered input are no shortcut", "ab", 0, {{"A", 2}}, {}, true, missing, 0},
      {"the nearest input lies away (the one walked to is gone): walked to first", "a5", 1, {}, {{"A", 12, 10}},
       false, [](const CraftWorld&, const std::vector<Entity>&) { return move_to(11, 9); }, 1},
      {"a delivered kind is not fetched again", "ab", 1, {{"A", 2}}, {{"A", 8, 10}}, false, missing, 1},
      {"an unknown recipe ends a new job", "gone", 0, {}, {{"A", 8, 10}}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return finished(); }, 0},
      {"an unknown recipe has nothing to pick up", "gone", 1, {}, {{"A", 8, 10}}, false, missing, 1},
      {"a recipe without inputs goes to work", "bare", 0, {}, {}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return move_to(9, 9); }, 10},
      {"after a delivery the next input is chosen", "ab", 4, {{"A", 2}}, {{"B", 12, 1}}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return move_to(11, 9); }, 1},
      {"a state never set", "ab", 6, {}, {}, false,
       [](const CraftWorld&, const std::vector<Entity>&) { return finished(); }, 6},
  };
  for (const Case& c : cases) {
    CraftWorld w(3);
    for (const auto& [kind, count] : c.delivered) w.delivered(kind, count);
    std::vector<Entity> items;
    for (const Lying& l : c.lying) items.push_back(w.item(l.kind, l.x, 10, l.count));
    if (c.carry_a) {
      // Made without a position, the stack is tied to the pawn only by its id in the inventory and
      // lies on no pickup tile.
      const std::string id = w.world.create_entity(EntityType("A"), ItemStack{5, 10}).second;
      w.world.ecs.get<Inventory>(w.pawn)->items.push_back(id);
    }
    w.world.set_position(w.pawn, Position{9, 9, "map_a"});
    Job job = w.job(c.recipe, c.state);
    // The pawn holds the job, as in the job slot: what it carries counts for this job's recipe.
    w.world.ecs.insert(w.pawn, job);
    EXPECT_EQ(w.step(job), c.expected(w, items)) << c.name;
    EXPECT_EQ(job.state, c.state_after) << c.name;
  }
}

// The work is cut to whole ticks, not rounded (12.7 gives 12), raised to 1 when it is 0, and taken
// as 50 when the recipe is unknown.
TEST(CraftTest, TheCraftingWorkIsTheRecipesWholeWorkAtLeastOneTick) {
  struct Case {
    const char* recipe;
    std::uint32_t ticks;
  };
  const std::vector<Case> cases = {{"ab", 20}, {"a5", 12}, {"bare", 1}, {"gone", 50}};
  for (const Case& c : cases) {
    CraftWorld w;
    // Nothing is delivered and the pawn is far off, yet the work starts: state 10 does not check
    // the inputs again.
    Job job = w.job(c.recipe, 10);
    EXPECT_EQ(w.step(job), start(task::CraftWork{w.workshop, c.ticks})) << c.recipe;
    EXPECT_EQ(job.state, 11u);
  }
}

TEST(CraftTest, AWorkshopWithoutPositionOrRecordAndDataOfAnotherKind) {
  CraftWorld w;
  // With all five A in, the first job would head for the workshop to work, and the second, past
  // its pick-up, to deliver. Both need a cell beside the workshop, so without a position both
  // finish instead of blocking.
  w.delivered("A", 5);
  w.world.clear_position(w.workshop);
  Job satisfied = w.job("a5");
  EXPECT_EQ(w.step(satisfied), finished()) << "nowhere to walk to";
  Job carrying = w.job("a5", 2);
  EXPECT_EQ(w.step(carrying), finished());

  w.world.ecs.remove<WorkshopState>(w.workshop);
  EXPECT_EQ(tasks::delivered_count(w.world, w.workshop, "A"), 0u);
  EXPECT_TRUE(craft::still_needs_kind(w.world, w.workshop, "a5", "A")) << "without record nothing is delivered";
  EXPECT_FALSE(craft::still_needs_kind(w.world, w.workshop, "a5", "B")) << "a kind the recipe does not list";
  // An unknown recipe gets no for both questions: it needs no kind, yet its inputs are not
  // satisfied, so one answer cannot be derived from the other.
  EXPECT_FALSE(craft::still_needs_kind(w.world, w.workshop, "gone", "A"));
  EXPECT_FALSE(craft::inputs_satisfied(w.world, w.workshop, "gone"));
  EXPECT_TRUE(craft::inputs_satisfied(w.world, w.workshop, "bare"));

  // The data holds another alternative than CraftJob, so the job ends at once. Comparing with the
  // copy covers the whole job: state and data must both come out untouched.
  Job other{JobType::Craft, 0, job_data::TargetEntity{w.workshop}, {}};
  const Job before = other;
  EXPECT_EQ(w.step(other), finished());
  EXPECT_EQ(other, before);
}

TEST(CraftTest, AWalkThatCannotStartOrCraftingBegunAwayFromTheWorkshopBlocksTheJobOnIt) {
  struct Case {
    const char* name;
    std::uint32_t state;
    Task task;
    std::optional<std::string> reason;  // none: the general rule, or the walk below
    bool walks_to_workshop = false;     // the answer is the walk next to the workshop, to deliver there
  };
  const Entity item{7, 1};
  const std::vector<Case> cases = {
      {"to an input", 1, task::MoveTo{5, 10, "map_a"}, "Missing crafting inputs"},
      {"to deliver", 3, task::MoveTo{9, 10, "map_a"}, "Site unreachable"},
      {"to work", 10, task::MoveTo{9, 10, "map_a"}, "Site unreachable"},
      // A pick-up the pawn would begin away from its item leaves the item out and chooses again.
      {"a pick-up", 2, task::PickUp{item, 6, 1}, "Missing crafting inputs"},
      // A delivery begun away from the workshop (across a portal, say) walks next to it again.
      {"a delivery", 4, task::Deliver{Entity{}, 8}, std::nullopt, true},
      {"crafting begun away from the workshop", 11, task::CraftWork{Entity{}, 20}, "Site unreachable"},
  };
  for (const Case& c : cases) {
    CraftWorld w;
    // Nothing lies on the map and nothing is delivered, so once the refused pick-up's item is left
    // out, choosing again finds no input and the job blocks.
    Job job = w.job("ab", c.state);
    std::optional<JobAction> expected;
    if (c.reason) expected = job_action::Blocked{*c.reason, w.workshop};
    if (c.walks_to_workshop) expected = move_to(9, 10);
    EXPECT_EQ(craft::on_start_failed(w.world, w.pawn, job, c.task), expected) << c.name;
    if (c.walks_to_workshop) {
      EXPECT_EQ(job.state, craft::kDeliverAtWorkshop) << c.name << ": delivers on arrival";
    }
    if (std::holds_alternative<task::PickUp>(c.task)) {
      EXPECT_TRUE(job.exclude.contains(item)) << c.name << ": the item is left out";
    }
  }
}

}  // namespace craft_test
}  // namespace ormela::jobs
