/*
 * Checks harvest::complete, which turns a harvestable plant into item stacks and sets its growth
 * back. A Garden holds one designated bush and a pawn; the tests call complete directly and then
 * compare yields, growth, sprite, components and log. The yields depend on the plant having a
 * position, while the growth reset and the removal of Harvestable and Designated do not. A second
 * call on the same plant, or a call on a removed one, has to add nothing.
 */
#include "jobs/tasks/harvest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace harvest_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

// A value that no sprite list here contains, so an untouched sprite can be told from one that was
// set.
constexpr std::uint32_t kStartSprite = 99;

// A bush kind whose growth returns to `post` after a harvest, and the berries it gives.
registry::Registry content(std::optional<std::uint32_t> post, bool growable = true) {
  registry::Registry registry;
  registry::EntityDef bush;
  bush.id = bush.display_name = "Bush";
  bush.render = {1, 1, 1};
  // Without a growable definition the kind has no post-harvest stage to return to, whatever `post`
  // holds.
  if (growable) bush.growable = registry::GrowableDef{10.0, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, post};
  // One row worth 2 berries: the log counts rows, hence "1 yield types", while berries() counts
  // units.
  bush.harvest_yields = {registry::ItemCount{"Berry", 2, std::nullopt}};
  registry::EntityDef berry;
  berry.id = berry.display_name = "Berry";
  berry.item_stack = registry::ItemStackDef{10};
  registry.entities.emplace("Bush", bush);
  registry.entities.emplace("Berry", berry);
  return registry;
}

struct Garden {
  GameWorld world;
  Entity bush, pawn;

  explicit Garden(registry::Registry registry, Growable growth = Growable{10.0, 10.0, 3, 4},
                  std::vector<U32Pair> sprites = {{0, 1}, {1, 1}, {2, 1}, {3, 1}})
      : world(std::move(registry), world::Events{}) {
    world.cartographer.create_map("a", 6, 6);
    bush = world.create_entity(Position{2, 2, "a"}, EntityType("Bush"), Render{kStartSprite, kStartSprite, 1, 1, 1},
                               growth, GrowthSprites{std::move(sprites)}, Harvestable{true, 40})
               .first;
    // The bush is designated so that the tests can see the harvest take the mark away.
    world::designate_entity(world, bush, DesignationKind::Harvest, "ann");
    pawn = world.create_entity(Position{2, 3, "a"}, Pawn{}).first;
    world.dirty.clear();
  }

  std::uint32_t berries() {
    std::uint32_t n = 0;
    world.ecs.each<EntityType, ItemStack>([&](Entity, const EntityType& t, const ItemStack& s) {
      if (t.as_str() == "Berry") n += s.count;
    });
    return n;
  }
  U32Pair sprite() { return {world.ecs.get<Render>(bush)->sprite_x, world.ecs.get<Render>(bush)->sprite_y}; }
};

TEST(HarvestTest, AHarvestedPlantGivesItsYieldsAndGrowsAgainFromItsPostHarvestStage) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> post;
    Growable before;
    std::vector<U32Pair> sprites;
    std::uint32_t stage;
    double current;
    U32Pair sprite;
  };
  // Growth lands in the middle of the post-harvest stage: (stage + 0.5) * 10 / 4, so stage 1 gives
  // 3.75 and stage 2 gives 6.25. Stage 9 is held to the last, 3, giving 8.75. With no stages the
  // growth counts as one stage, 0.5 * 10 = 5.0, and without a post stage it is 0.0. The sprite is
  // the list's entry for that stage, else its first entry, else left alone.
  const std::vector<Case> cases = {
      {"post stage 1 of 4", 1, {10.0, 10.0, 3, 4}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1, 3.75, {1, 1}},
      {"a post stage past the last is the last", 9, {10.0, 10.0, 3, 4}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 3, 8.75, {3, 1}},
      {"no stages: the middle of one", 2, {10.0, 10.0, 0, 0}, {{0, 1}}, 0, 5.0, {0, 1}},
      {"no post stage: from nothing", std::nullopt, {10.0, 10.0, 3, 4}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 0, 0.0, {0, 1}},
      {"a sprite list too short shows its first", 2, {10.0, 10.0, 3, 4}, {{5, 5}}, 2, 6.25, {5, 5}},
      {"an empty sprite list leaves the sprite", 1, {10.0, 10.0, 3, 4}, {}, 1, 3.75, {kStartSprite, kStartSprite}},
  };
  for (const Case& c : cases) {
    Garden g(content(c.post), c.before, c.sprites);
    testing_support::StderrCapture log;
    harvest::complete(g.world, g.pawn, task::Harvest{g.bush, 40});
    const Growable* growth = g.world.ecs.get<Growable>(g.bush);
    EXPECT_EQ(growth->stage, c.stage) << c.name;
    EXPECT_DOUBLE_EQ(growth->current, c.current) << c.name;
    EXPECT_EQ(g.sprite(), c.sprite) << c.name;
    EXPECT_EQ(g.berries(), 2u) << c.name;
    EXPECT_FALSE(g.world.ecs.has<Harvestable>(g.bush)) << c.name;
    EXPECT_FALSE(g.world.ecs.has<Designated>(g.bush)) << c.name;
    EXPECT_TRUE(g.world.dirty.contains(g.bush)) << c.name;
    EXPECT_EQ(log.text(), "[jobs] Harvest complete at (2,2): 1 yield types\n") << c.name;
  }
}

TEST(HarvestTest, APlantWithoutGrowthDefinitionStartsOverFromNothing) {
  Garden g(content(std::nullopt, false), Growable{10.0, 10.0, 2, 4});
  harvest::complete(g.world, g.pawn, task::Harvest{g.bush, 40});
  // Current growth and stage go to 0; the maximum of 10.0 and the stage count of 4 stay.
  EXPECT_EQ(*g.world.ecs.get<Growable>(g.bush), (Growable{0.0, 10.0, 0, 4}));
}

TEST(HarvestTest, APlantOffTheMapGivesNothingButIsStillHarvested) {
  Garden g(content(1));
  // Taken off the map after setup, so the bush still has its growth and Harvestable but no cell to
  // place berries at.
  g.world.clear_position(g.bush);
  testing_support::StderrCapture log;
  harvest::complete(g.world, g.pawn, task::Harvest{g.bush, 40});
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(g.berries(), 0u);
  EXPECT_FALSE(g.world.ecs.has<Designated>(g.bush));
  EXPECT_FALSE(g.world.ecs.has<Harvestable>(g.bush));
  EXPECT_EQ(g.world.ecs.get<Growable>(g.bush)->stage, 1u);
}

TEST(HarvestTest, ASecondHarvestOfTheSamePlantGivesNoSecondYield) {
  Garden g(content(1));
  const Entity other = g.world.create_entity(Position{3, 2, "a"}, Pawn{}).first;
  testing_support::StderrCapture log;
  harvest::complete(g.world, g.pawn, task::Harvest{g.bush, 40});
  // The first call already removed Harvestable, so the second pawn's finished task gives no
  // berries and leaves the stage at 1.
  harvest::complete(g.world, other, task::Harvest{g.bush, 40});
  EXPECT_EQ(g.berries(), 2u);
  EXPECT_EQ(log.text(), "[jobs] Harvest complete at (2,2): 1 yield types\n");
  EXPECT_EQ(g.world.ecs.get<Growable>(g.bush)->stage, 1u);
}

TEST(HarvestTest, AGonePlantChangesNothing) {
  Garden g(content(1));
  g.world.remove_entity_now(g.bush);
  // Counted after the removal, so that a single berry stack created by the call would show.
  const std::size_t entities = g.world.ecs.size();
  harvest::complete(g.world, g.pawn, task::Harvest{g.bush, 40});
  EXPECT_EQ(g.world.ecs.size(), entities);
  EXPECT_TRUE(g.world.dirty.empty());
}

}  // namespace harvest_test
}  // namespace ormela::jobs::tasks
