/*
 * Checks plant growth and the upkeep of the Harvestable and Choppable components that follow from
 * it. Plants are put directly into the component store, with kinds looked up in the small registry
 * built by plants(). One group of tests calls growth_system and reads growth, stage, sprite and
 * dirty marks; another calls the sync functions of jobs::tasks on plants whose growth is set by
 * hand. The last test fills two worlds identically and compares the combined sync with simple
 * reference versions written here.
 */
#include "systems/growth.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "jobs/tasks/plant_work.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace growth_test {

using world::Entity;
using world::GameWorld;

// "Bush": harvestable (work 30), growing to 10 in 4 stages. "Tree": choppable (work 80), growing to
// 10 in 4 stages, back at stage 1 after a harvest. "Weed": grows, nothing to do with it.
registry::Registry plants() {
  registry::Registry registry;
  registry::EntityDef bush;
  bush.id = "Bush";
  bush.harvestable = registry::HarvestableDef{30};
  // In these sprite pairs the first number follows the stage and the second differs per kind. The
  // closing nullopt means a bush has no stage to return to after a harvest.
  bush.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, std::nullopt};
  registry.entities.insert_or_assign("Bush", bush);
  registry::EntityDef tree;
  tree.id = "Tree";
  tree.choppable = registry::ChoppableDef{80};
  tree.growable = registry::GrowableDef{10.0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1u};
  registry.entities.insert_or_assign("Tree", tree);
  registry::EntityDef weed;
  weed.id = "Weed";
  weed.growable = registry::GrowableDef{10.0, {{0, 2}}, std::nullopt};
  registry.entities.insert_or_assign("Weed", weed);
  return registry;
}

// Sprite 9,9 appears in no list used by these tests, so finding it later proves the sprite was
// left alone. An empty list adds no GrowthSprites component at all, rather than an empty one.
Entity plant(GameWorld& world, const char* type, Growable growable, std::vector<U32Pair> sprites = {}) {
  const Entity e = world.ecs.spawn(EntityType(type), growable, Render{9, 9, 1, 1, 1});
  if (!sprites.empty()) world.ecs.insert(e, GrowthSprites{std::move(sprites)});
  return e;
}

// The plain form of the harvest sync: every growable on its own, its work asked of the registry.
void plain_harvest_sync(GameWorld& world) {
  for (const Entity e : world.ecs.collect<Growable>()) {
    const Growable& growable = *world.ecs.get<Growable>(e);
    // Reaching the maximum exactly counts as ripe: 10.0 of 10.0 is, 9.99 is not.
    const bool ripe = !(growable.current < growable.max);
    const std::optional<std::uint32_t> work = jobs::tasks::harvest_work_ticks(world, e);
    const bool has = world.ecs.has<Harvestable>(e);
    // A ripe plant of a harvestable kind that already has the component matches neither branch, so
    // its values stay and it is not marked dirty.
    if (has && (!work || !ripe)) {
      world.ecs.remove<Harvestable>(e);
      world.mark_dirty(e);
    } else if (!has && work && ripe) {
      world.ecs.insert(e, Harvestable{true, *work});
      world.mark_dirty(e);
    }
  }
}

// The plain form of the chop sync: the one-plant sync for every growable.
void plain_chop_sync(GameWorld& world) {
  for (const Entity e : world.ecs.collect<Growable>()) jobs::tasks::sync_choppable(world, e);
}

TEST(GrowthTest, APlantGrowsThroughItsStagesAndIsMarkedOnlyWhenItsStageChangesOrItMatures) {
  GameWorld world(plants(), world::Events{});
  const Entity weed = plant(world, "Weed", Growable{0.0, 10.0, 0, 4}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  // Replaces the 9,9 that plant() sets. The sprite is rewritten only on a stage change, so the
  // checks at runs 1 and 4 need it to start out matching stage 0.
  world.ecs.insert(weed, Render{0, 0, 1, 1, 1});  // showing stage 0
  struct Step {
    int run;
    double current;
    std::uint32_t stage;
    bool marked;
  };
  // Each run adds 0.5, and four stages over 10.0 make each 2.5 wide, so stage 1 starts at run 5.
  // At run 20 growth is 10.0, which would divide out to stage 4 but stays at 3; the mark there
  // comes from maturing. Run 21 adds nothing and marks nothing.
  const std::vector<Step> steps = {
      {1, 0.5, 0, false}, {4, 2.0, 0, false}, {5, 2.5, 1, true},   {6, 3.0, 1, false},
      {10, 5.0, 2, true}, {15, 7.5, 3, true}, {19, 9.5, 3, false}, {20, 10.0, 3, true},
      {21, 10.0, 3, false},
  };
  int run = 0;
  for (const Step& step : steps) {
    // Runs accumulate across steps, so the table must be in ascending order. Clearing before each
    // run leaves only the last run's marks for the check.
    while (run < step.run) {
      world.dirty.clear();
      growth_system(world);
      ++run;
    }
    SCOPED_TRACE(step.run);
    const Growable& g = *world.ecs.get<Growable>(weed);
    EXPECT_DOUBLE_EQ(g.current, step.current);
    EXPECT_EQ(g.stage, step.stage);
    EXPECT_EQ(world.dirty.contains(weed), step.marked);
    const Render& r = *world.ecs.get<Render>(weed);
    EXPECT_EQ((U32Pair{r.sprite_x, r.sprite_y}), (U32Pair{step.stage, 0}));
  }
}

TEST(GrowthTest, TheSpriteChangesOnlyWhenTheNewStageHasOne) {
  struct Case {
    const char* name;
    Growable before;
    std::vector<U32Pair> sprites;
    bool render;
    std::uint32_t stage_after;
    U32Pair sprite_after;
  };
  // One run adds 0.5 before the stage is judged: 2.0 becomes 2.5 and enters stage 1, and 4.5
  // becomes 5.0 and enters stage 2, which a list of two sprites does not cover. With zero stages
  // the stage stays 0 and the sprite is not touched.
  const std::vector<Case> cases = {
      {"sprite of the new stage", {2.0, 10.0, 0, 4}, {{5, 5}, {6, 6}}, true, 1, {6, 6}},
      {"stage past the sprite list", {4.5, 10.0, 1, 4}, {{5, 5}, {6, 6}}, true, 2, {9, 9}},
      {"no sprite list", {2.0, 10.0, 0, 4}, {}, true, 1, {9, 9}},
      {"no stages at all", {2.0, 10.0, 0, 0}, {{5, 5}}, true, 0, {9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world(plants(), world::Events{});
    const Entity e = plant(world, "Weed", c.before, c.sprites);
    growth_system(world);
    EXPECT_EQ(world.ecs.get<Growable>(e)->stage, c.stage_after);
    const Render& r = *world.ecs.get<Render>(e);
    EXPECT_EQ((U32Pair{r.sprite_x, r.sprite_y}), c.sprite_after);
  }
}

TEST(GrowthTest, HarvestableFollowsRipenessAndTheDefinition) {
  struct Case {
    const char* name;
    const char* type;
    double current;
    std::optional<Harvestable> before;
    std::optional<Harvestable> after;
    bool marked;
  };
  // The existing component carries false and 7 where a fresh one would carry true and 30, so
  // overwriting it would show. "Nothing" has no registry entry, and must behave like a kind
  // without harvest work.
  const std::vector<Case> cases = {
      {"ripe, harvestable kind: added", "Bush", 10.0, std::nullopt, Harvestable{true, 30}, true},
      {"ripe with one already: kept as it is", "Bush", 10.0, Harvestable{false, 7}, Harvestable{false, 7}, false},
      {"unripe: removed", "Bush", 3.0, Harvestable{true, 30}, std::nullopt, true},
      {"kind not harvestable: removed", "Weed", 10.0, Harvestable{true, 30}, std::nullopt, true},
      {"unknown kind: removed", "Nothing", 10.0, Harvestable{true, 30}, std::nullopt, true},
      {"unripe without one: nothing", "Bush", 3.0, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world(plants(), world::Events{});
    const Entity e = plant(world, c.type, Growable{c.current, 10.0, 0, 4});
    if (c.before) world.ecs.insert(e, *c.before);
    jobs::tasks::sync_plant_work_for_growables(world);
    const Harvestable* h = world.ecs.get<Harvestable>(e);
    // Copying into an optional lets one comparison cover both presence and values.
    EXPECT_EQ(h != nullptr ? std::optional<Harvestable>(*h) : std::nullopt, c.after);
    EXPECT_EQ(world.dirty.contains(e), c.marked);
  }
}

TEST(GrowthTest, ATreeIsChoppableWhenGrownOrExactlyAtItsPostHarvestStage) {
  struct Case {
    const char* name;
    const char* type;
    Growable growable;
    std::optional<std::uint32_t> work;
  };
  // With four stages over 10.0, growth 3.75 lies inside stage 1, the tree's post-harvest stage,
  // while 5.0 is the start of stage 2. The bush is fully grown but its definition has no chop
  // work.
  const std::vector<Case> cases = {
      {"grown", "Tree", {10.0, 10.0, 3, 4}, 80},
      {"at the post-harvest stage", "Tree", {3.75, 10.0, 1, 4}, 80},
      {"past the post-harvest stage", "Tree", {5.0, 10.0, 2, 4}, std::nullopt},
      {"grown but not a choppable kind", "Bush", {10.0, 10.0, 3, 4}, std::nullopt},
  };
  // Both ways of keeping `Choppable` in step: every growable at once, and the one plant whose growth changed.
  const std::vector<std::pair<const char*, void (*)(GameWorld&, Entity)>> syncs = {
      {"every growable", [](GameWorld& world, Entity) { jobs::tasks::sync_plant_work_for_growables(world); }},
      {"one plant", [](GameWorld& world, Entity e) { jobs::tasks::sync_choppable(world, e); }},
  };
  for (const Case& c : cases) {
    for (const auto& [how, sync] : syncs) {
      SCOPED_TRACE(std::string(c.name) + ", " + how);
      GameWorld world(plants(), world::Events{});
      const Entity e = plant(world, c.type, c.growable);
      EXPECT_EQ(jobs::tasks::growable_chop_work(world, e, c.growable), c.work);

      // Keeping `Choppable` in step adds or removes it accordingly, and leaves a present one as it is.
      world.ecs.insert(e, Choppable{5});
      // The dirty check below must see only what this sync did.
      world.dirty.clear();
      sync(world, e);
      const Choppable* kept = world.ecs.get<Choppable>(e);
      EXPECT_EQ(kept != nullptr, c.work.has_value());
      if (kept != nullptr) {
        // The definition would give 80, so a remaining 5 shows the component was not rebuilt.
        EXPECT_EQ(kept->work_required, 5u);
      }
      EXPECT_EQ(world.dirty.contains(e), !c.work.has_value());
      // The second half starts without the component, so the sync has to add it with the defined
      // work or leave it absent.
      world.ecs.remove<Choppable>(e);
      sync(world, e);
      const Choppable* added = world.ecs.get<Choppable>(e);
      EXPECT_EQ(added != nullptr ? std::optional<std::uint32_t>(added->work_required) : std::nullopt, c.work);
    }
  }
}

TEST(GrowthTest, SyncingOnePlantLeavesEveryOtherPlantAsItIs) {
  GameWorld world(plants(), world::Events{});
  const Entity harvested = plant(world, "Tree", Growable{3.75, 10.0, 1, 4});
  // This tree is fully grown and would qualify too, so its missing component shows that the sync
  // did not reach it.
  const Entity elsewhere = plant(world, "Tree", Growable{10.0, 10.0, 3, 4});
  jobs::tasks::sync_choppable(world, harvested);
  EXPECT_TRUE(world.ecs.has<Choppable>(harvested));
  EXPECT_FALSE(world.ecs.has<Choppable>(elsewhere));
  EXPECT_FALSE(world.dirty.contains(elsewhere));
  const Entity stump = world.ecs.spawn(Choppable{3});  // nothing grows here: left alone
  jobs::tasks::sync_choppable(world, stump);
  ASSERT_TRUE(world.ecs.has<Choppable>(stump));
  EXPECT_EQ(world.ecs.get<Choppable>(stump)->work_required, 3u);
}

TEST(GrowthTest, WorkOfADefinitionIsReadThroughTheEntitysKind) {
  GameWorld world(plants(), world::Events{});
  const Entity bush = plant(world, "Bush", Growable{});
  const Entity tree = plant(world, "Tree", Growable{});
  // Without an EntityType there is no definition to look up, so the answer is nullopt.
  const Entity untyped = world.ecs.spawn(Growable{});
  EXPECT_EQ(jobs::tasks::harvest_work_ticks(world, bush), 30u);
  EXPECT_EQ(jobs::tasks::chop_work_ticks(world, bush), std::nullopt);
  EXPECT_EQ(jobs::tasks::chop_work_ticks(world, tree), 80u);
  EXPECT_EQ(jobs::tasks::harvest_work_ticks(world, untyped), std::nullopt);
}

// The growth run brings both kinds of work in step in one walk over the plants. It must leave every
// plant and the changed set as the plain harvest sync followed by the plain chop sync leaves them, whether the
// plants' kinds come in runs or alternate (the walk keeps the last kind's definition at hand).
TEST(GrowthTest, OneWalkOverThePlantsSyncsBothKindsOfWorkAsTheTwoSyncsInTurn) {
  // "Nothing" is unregistered, so the walk also has to cope with a missing definition between
  // known ones, without reusing the previous kind's.
  const std::vector<const char*> kinds = {"Bush", "Tree", "Weed", "Nothing"};
  const std::vector<double> growths = {0.0, 3.0, 3.75, 9.99, 10.0};
  for (const bool in_runs : {true, false}) {
    SCOPED_TRACE(in_runs ? "kinds in runs" : "kinds alternating");
    // Fixed seeds make a failure repeatable. The generator's sequence is set by the standard, and
    // taking remainders avoids library distributions, whose results may differ between
    // implementations.
    std::mt19937 random(in_runs ? 7u : 11u);
    GameWorld one_walk(plants(), world::Events{});
    GameWorld in_turn(plants(), world::Events{});
    std::vector<Entity> planted;
    constexpr int kPlants = 400;
    constexpr int kRunLength = 25;
    for (int i = 0; i < kPlants; ++i) {
      // In runs, plants 0 to 24 are bushes, 25 to 49 trees, and bushes return at 100, giving four
      // runs per kind over 400 plants.
      const std::size_t kind = in_runs ? static_cast<std::size_t>(i / kRunLength) % kinds.size() : random() % kinds.size();
      // The stage is drawn independently of growth, so the two may disagree; both worlds still get
      // the same pair. Braced initialisation evaluates left to right, which fixes the order of the
      // draws.
      const Growable growable{growths[random() % growths.size()], 10.0, static_cast<std::uint32_t>(random() % 4), 4};
      const bool had_harvest = random() % 2 == 0;
      const bool had_chop = random() % 2 == 0;
      // All random draws happen before this loop so that both worlds receive identical plants.
      // Spawning in the same order also lets the handles saved from one_walk be used to look up
      // the twins in in_turn.
      for (GameWorld* world : {&one_walk, &in_turn}) {
        const Entity e = plant(*world, kinds[kind], growable);
        if (had_harvest) world->ecs.insert(e, Harvestable{false, 7});
        if (had_chop) world->ecs.insert(e, Choppable{5});
        if (world == &one_walk) planted.push_back(e);
      }
    }
    jobs::tasks::sync_plant_work_for_growables(one_walk);
    // The harvest sync comes first, then the chop sync; their combined dirty marks are what the
    // single walk must match.
    plain_harvest_sync(in_turn);
    plain_chop_sync(in_turn);

    std::size_t changed = 0;
    for (const Entity e : planted) {
      const Harvestable* h1 = one_walk.ecs.get<Harvestable>(e);
      const Harvestable* h2 = in_turn.ecs.get<Harvestable>(e);
      ASSERT_EQ(h1 != nullptr, h2 != nullptr);
      if (h1 != nullptr) {
        EXPECT_EQ(*h1, *h2);
      }
      const Choppable* c1 = one_walk.ecs.get<Choppable>(e);
      const Choppable* c2 = in_turn.ecs.get<Choppable>(e);
      ASSERT_EQ(c1 != nullptr, c2 != nullptr);
      if (c1 != nullptr) {
        EXPECT_EQ(*c1, *c2);
      }
      // And each plant as its own definition says, asked of the registry plant by plant.
      const Growable& growable = *one_walk.ecs.get<Growable>(e);
      const bool ripe = !(growable.current < growable.max);
      // Comparing the worlds alone would miss a mistake common to both, so presence is also
      // checked against the rule itself.
      EXPECT_EQ(h1 != nullptr, jobs::tasks::harvest_work_ticks(one_walk, e).has_value() && ripe);
      EXPECT_EQ(c1 != nullptr, jobs::tasks::growable_chop_work(one_walk, e, growable).has_value());
      EXPECT_EQ(one_walk.dirty.contains(e), in_turn.dirty.contains(e));
      if (one_walk.dirty.contains(e)) ++changed;
    }
    // The fixture changes plants of every kind both ways, so a wrong rule shows.
    EXPECT_GT(changed, static_cast<std::size_t>(kPlants / 4));
    // Some plants must stay unchanged too, or a sync that marked everything would pass unnoticed.
    EXPECT_LT(changed, static_cast<std::size_t>(kPlants));
  }
}

}  // namespace growth_test
}  // namespace ormela::systems
