// Pawns looking after their needs through the whole pipeline: the hunger, tiredness and mood offers
// become Eat, Sleep and Leisure jobs, whose steps walk, pick food up, eat, sleep and relax.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../support/scenario.hpp"
#include "items/item_stack.hpp"
#include "jobs/eat.hpp"
#include "orders/actions.hpp"

namespace ormela::jobs {
namespace need_jobs_scenario_test {

using world::ActiveTask;
using world::EatNeedCooldown;
using world::Entity;
using world::Task;
namespace task = world::task;

using testing::Scenario;

constexpr double kBerryNutrition = 12.0;

// A leisure item of the given quality, added to the content.
void add_leisure_def(registry::Registry& registry, const std::string& name, double quality) {
  registry::EntityDef def = testing::scenario_def(name);
  def.leisure_item = registry::LeisureItemDef{quality};
  testing::add_def(registry, std::move(def));
}

// The base content with "Berry" (food of 12, stacks of 10), "Bed" and "Bench" (a leisure item).
registry::Registry need_registry() {
  registry::Registry registry = testing::scenario_registry();
  registry::EntityDef berry = testing::haulable_item_def("Berry", 10);
  berry.edible = registry::EdibleDef{kBerryNutrition, std::nullopt};
  testing::add_def(registry, std::move(berry));
  registry::EntityDef bed = testing::scenario_def("Bed");
  bed.sleepable = registry::SleepableDef{1.0};
  testing::add_def(registry, std::move(bed));
  add_leisure_def(registry, "Bench", 5.0);
  return registry;
}

// The lines of the need jobs and of the carrying they do, in order.
std::vector<std::string> need_lines(const Scenario& s) {
  std::vector<std::string> out;
  for (const std::string& line : s.lines_with("[jobs]")) {
    for (std::string_view kind : {"Eat:", "PickUp", "Ate:", "Sleep:", "Leisure:", "MoveTo failed"}) {
      if (line.find(kind) != std::string::npos) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// The first tick whose log holds a line containing `fragment`.
std::optional<std::uint64_t> tick_of(const Scenario& s, std::string_view fragment) {
  for (const testing::TickRecord& record : s.history()) {
    for (const std::string& line : record.log) {
      if (line.find(fragment) != std::string::npos) return record.tick;
    }
  }
  return std::nullopt;
}

Entity berries(Scenario& s, std::int32_t x, std::int32_t y, std::uint32_t count) {
  const Entity stack = s.spawn("Berry", "map_a", x, y);
  s.world().ecs.get<ItemStack>(stack)->count = count;
  return stack;
}

double hunger_of(Scenario& s, Entity pawn) { return s.world().ecs.get<Hunger>(pawn)->current; }

TEST(NeedJobsScenarioTest, AHungryPawnWalksOntoFoodNextToItTakesOneUnitAndEatsIt) {
  Scenario s(need_registry());
  s.area("map_a", 6, 5).subscribe("map_a");
  const Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity food = berries(s, 3, 2, 3);
  const std::string food_id = s.id(food);
  s.world().ecs.get<Hunger>(pawn)->current = 60.0;

  ASSERT_TRUE(s.run_until([&] { return tick_of(s, "[jobs] Ate:").has_value(); }, 200));

  EXPECT_EQ(need_lines(s), (std::vector<std::string>{"[jobs] Eat: found food at (3,2)",
                                                     "[jobs] PickUp partial: 1 from stack on ground",
                                                     "[jobs] Ate: hunger reduced by 12 (1u)"}));
  // Every tick so far added its 0.02; the meal took its 12 off.
  EXPECT_NEAR(hunger_of(s, pawn), 60.0 + 0.02 * static_cast<double>(s.history().size()) - kBerryNutrition, 1e-9);
  EXPECT_EQ(*s.world().ecs.get<Position>(pawn), (Position{3, 2, "map_a"})) << "on the food's own cell";
  EXPECT_EQ(s.world().ecs.get<ItemStack>(food)->count, 2u);
  EXPECT_EQ(*s.world().ecs.get<Position>(food), (Position{3, 2, "map_a"}));
  EXPECT_TRUE(s.world().ecs.get<Inventory>(pawn)->items.empty()) << "the unit taken was eaten";

  const std::uint64_t picked = *tick_of(s, "[jobs] PickUp partial");
  const SerializedEntity* shown = testing::full_record(s.update(picked, "map_a"), food_id);
  ASSERT_NE(shown, nullptr) << "clients see the ground stack shrink";
  EXPECT_EQ(shown->item_stack->count, 2u);
}

TEST(NeedJobsScenarioTest, APawnEatsOneUnitPerJobUntilItsHungerIsBelowTheThreshold) {
  Scenario s(need_registry());
  s.area("map_a", 6, 5);
  const Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const Entity food = berries(s, 4, 2, 10);
  s.world().ecs.get<Hunger>(pawn)->current = 80.0;

  const auto meals = [&] { return s.lines_with("[jobs] Ate:").size(); };
  ASSERT_TRUE(s.run_until([&] { return meals() == 3; }, 600));
  s.run(100);

  // 80 -> 68 -> 56 -> 44 (plus what the ticks added): three jobs of one unit each, then no more.
  EXPECT_EQ(meals(), 3u);
  EXPECT_EQ(s.lines_with("[jobs] Eat: found food").size(), 3u);
  EXPECT_EQ(s.lines_with("[jobs] Ate: hunger reduced by 12 (1u)").size(), 3u);
  EXPECT_LT(hunger_of(s, pawn), 50.0);
  EXPECT_EQ(s.world().ecs.get<ItemStack>(food)->count, 7u);
}

TEST(NeedJobsScenarioTest, FoodThatCannotBeReachedIsNotOfferedUntilAWayLeadsToIt) {
  Scenario s(need_registry());
  s.area("map_a", {"......",
                   ".~~~..",
                   ".~.~..",
                   ".~~~..",
                   "......"});
  const Entity pawn = s.spawn("Colonist", "map_a", 5, 2, "ana");
  berries(s, 2, 2, 5);  // in sight, on an island
  s.world().ecs.get<Hunger>(pawn)->current = 60.0;

  // No walk is tried to food no walk can reach, so no walk fails and no cooldown starts: the
  // pawn stays free to eat as soon as food can be reached.
  s.run(50);
  EXPECT_TRUE(s.lines_with("[jobs] Eat: found food").empty());
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  EXPECT_FALSE(s.world().ecs.has<EatNeedCooldown>(pawn));

  // A causeway to the island: the same food is found and eaten.
  s.command([](world::GameWorld& w) { w.cartographer.set_tile("map_a", 3, 2, TileKind::Grass); });
  ASSERT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] Ate:").empty(); }, 200));
  EXPECT_EQ(need_lines(s).front(), "[jobs] Eat: found food at (2,2)");
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

TEST(NeedJobsScenarioTest, FoodLyingOnABlockedCellIsNeverOfferedAndTakesNoMoreFood) {
  registry::Registry registry = need_registry();
  registry::EntityDef bench = testing::scenario_def("Workbench");
  bench.blocking = true;
  testing::add_def(registry, std::move(bench));
  Scenario s(std::move(registry));
  s.area("map_a", 8, 5);
  s.spawn("Workbench", "map_a", 3, 2);
  const Entity stuck = berries(s, 3, 2, 2);  // merged onto the workbench's cell, as an old save holds
  const Entity pawn = s.spawn("Colonist", "map_a", 0, 0, "ana");
  s.world().ecs.get<Hunger>(pawn)->current = 60.0;

  // Its neighbours are reachable, its own cell is not: the walk onto it would fail.
  s.run(50);
  EXPECT_TRUE(s.lines_with("[jobs] Eat: found food").empty());
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
  EXPECT_FALSE(s.world().ecs.has<EatNeedCooldown>(pawn));

  // Berries made at the workbench (a crafted output) do not join the stack on its cell: they lie
  // on an open cell beside it, and that food is found and eaten.
  s.command([](world::GameWorld& w) { items::put_down_made_items(w, "Berry", 3, "map_a", 3, 2); });
  ASSERT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] Ate:").empty(); }, 200));
  EXPECT_EQ(s.world().ecs.get<ItemStack>(stuck)->count, 2u);
  EXPECT_EQ(need_lines(s).front(), "[jobs] Eat: found food at (3,1)");
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

TEST(NeedJobsScenarioTest, FoodOnTheFarEndOfAPortalIsNotEatenFromTheNearSide) {
  // Walking onto map_a's (5,2) steps into map_b beside (0,2), the far end's own cell, where a walk
  // from map_a never ends. Berries lie there and, farther off, at (4,2), both in a stockpile of
  // map_b: the pawn crosses and eats the farther ones, standing on their cell.
  Scenario s(need_registry());
  s.area("map_a", 6, 5).area("map_b", 6, 5);
  s.portal("map_a", {5, 2}, "map_b", {0, 2});
  orders::create_zone(s.world(), "ana", "map_b", 0, 0, 6, 5, ZoneType::Stockpile, false);
  const Entity on_the_far_end = s.spawn("Berry", "map_b", 0, 2);
  const Entity farther = s.spawn("Berry", "map_b", 4, 2);
  for (const Entity stack : {on_the_far_end, farther}) s.world().ecs.get<ItemStack>(stack)->count = 3;
  const Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  s.world().ecs.get<Hunger>(pawn)->current = 60.0;

  ASSERT_TRUE(s.run_until([&] { return !s.lines_with("[jobs] Ate:").empty(); }, 300));
  EXPECT_EQ(*s.world().ecs.get<Position>(pawn), (Position{4, 2, "map_b"}));
  EXPECT_EQ(s.world().ecs.get<ItemStack>(farther)->count, 2u);
  EXPECT_EQ(s.world().ecs.get<ItemStack>(on_the_far_end)->count, 3u);
  EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
}

TEST(NeedJobsScenarioTest, ATiredPawnSleepsInItsOwnersBedAnUnownedOneOnTheGround) {
  Scenario s(need_registry());
  s.area("map_a", 8, 6).subscribe("map_a");
  const Entity owned = s.spawn("Colonist", "map_a", 1, 1, "ana");
  const Entity stray = s.spawn("Colonist", "map_a", 6, 4);
  s.world().ecs.remove<Owner>(stray);
  const Entity bed = s.spawn("Bed", "map_a", 3, 1, "ana");
  s.spawn("Bed", "map_a", 6, 3);  // nobody's: no pawn sleeps in it
  for (const Entity pawn : {owned, stray}) s.world().ecs.get<Tiredness>(pawn)->current = 70.0;

  ASSERT_TRUE(s.run_until(
      [&] { return s.world().ecs.has<Sleeping>(owned) && s.world().ecs.has<Sleeping>(stray); }, 100));

  const std::vector<std::string> sleep_lines = s.lines_with("[jobs] Sleep:");
  EXPECT_EQ(std::count(sleep_lines.begin(), sleep_lines.end(), "[jobs] Sleep: found bed at (3,1)"), 1);
  EXPECT_EQ(std::count(sleep_lines.begin(), sleep_lines.end(), "[jobs] Sleep: no bed found, sleeping on ground"), 1);
  EXPECT_EQ(*s.world().ecs.get<Position>(owned), (Position{3, 1, "map_a"})) << "on the bed's cell";
  EXPECT_EQ(*s.world().ecs.get<Position>(stray), (Position{6, 4, "map_a"})) << "where it stood";
  const auto* in_bed = s.world().ecs.get<ActiveTask>(owned);
  ASSERT_NE(in_bed, nullptr);
  EXPECT_EQ(in_bed->task, Task(task::SleepAt{bed, 500}));
  const auto* on_ground = s.world().ecs.get<ActiveTask>(stray);
  ASSERT_NE(on_ground, nullptr);
  EXPECT_EQ(on_ground->task, Task(task::SleepAt{stray, 500}));
  const SerializedEntity* shown = testing::full_record(s.update(s.last().tick, "map_a"), s.id(owned));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->sleeping.has_value()) << "clients see the pawn asleep";
}

TEST(NeedJobsScenarioTest, AnUnhappyPawnClaimsALeisureItemWalksNextToItAndRelaxes) {
  Scenario s(need_registry());
  s.area("map_a", 8, 6);
  const Entity pawn = s.spawn("Colonist", "map_a", 1, 2, "ana");
  const Entity bench = s.spawn("Bench", "map_a", 5, 2);
  s.world().ecs.get<Mood>(pawn)->current = 20.0;

  ASSERT_TRUE(s.run_until(
      [&] {
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(pawn);
        return active != nullptr && std::holds_alternative<task::Relax>(active->task);
      },
      100));

  EXPECT_EQ(s.lines_with("[jobs] Leisure:"),
            (std::vector<std::string>{"[jobs] Leisure: heading to spot (4,2) for target (5,2)"}));
  EXPECT_EQ(*s.world().ecs.get<Position>(pawn), (Position{4, 2, "map_a"})) << "next to the bench, not on it";
  EXPECT_EQ(s.world().ecs.get<ActiveTask>(pawn)->task, Task(task::Relax{bench, 200}));
  ASSERT_TRUE(s.world().ecs.has<Reserved>(bench));
  EXPECT_EQ(s.world().ecs.get<Reserved>(bench)->by, s.id(pawn));
}

TEST(NeedJobsScenarioTest, AColonistEatsAndRelaxesAtHomeWhenTheWayThereIsShorterThanTheWayToTheNeighbours) {
  // The neighbour island's stockpile lies at the smallest cells of its own map, nearer the
  // colonist's cell by the numbers than its own island's stockpile; by the way there, through the
  // doors and portals, its own is nearer. Every seed must feed and rest the colonist at home.
  registry::Registry registry = need_registry();
  add_leisure_def(registry, "FlowerBed", 0.6);
  add_leisure_def(registry, "Flowers", 0.4);
  constexpr std::uint64_t kSeeds = 10;
  constexpr std::int32_t kHomeTop = 3;
  constexpr std::uint32_t kHomeSide = 4;
  struct Case {
    const char* name;
    bool hungry;            // hungry, else unhappy
    Position pawn;
    std::int32_t home_x;    // the left column of the island's stockpile
    I32Pair island_portal;  // the island's end of the portal to the neighbour
    std::uint64_t ticks;    // time enough to walk there
  };
  const std::vector<Case> cases = {
      {"hungry in its cabin, the portal beside the cabin's door", true, {2, 1, "cabin"}, 20, {6, 5}, 400},
      {"unhappy in its cabin, the portal beside the cabin's door", false, {2, 1, "cabin"}, 20, {6, 5}, 400},
      {"unhappy on its island, its flower beds on the way to the portal", false, {2, 1, "island"}, 80, {95, 5}, 900},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      Scenario s(registry, seed);
      s.area("island", 100, 10).area("cabin", 5, 5).area("neighbour", 10, 10);
      s.portal("cabin", {2, 4}, "island", {4, 5});  // the cabin's door
      s.portal("island", c.island_portal, "neighbour", {1, 5});
      orders::create_zone(s.world(), "ana", "island", c.home_x, kHomeTop, kHomeSide, kHomeSide, ZoneType::Stockpile,
                          false);
      orders::create_zone(s.world(), "bo", "neighbour", 1, 1, 3, 3, ZoneType::Stockpile, false);
      std::vector<Entity> home;
      for (std::int32_t i = 0; i < 3; ++i) {
        const Entity e = s.spawn(c.hungry ? "Berry" : "FlowerBed", "island", c.home_x + i, kHomeTop + i);
        if (c.hungry) s.world().ecs.get<ItemStack>(e)->count = 10;
        home.push_back(e);
      }
      const Entity next_door = s.spawn(c.hungry ? "Berry" : "Flowers", "neighbour", 2, 2);
      const Entity pawn = s.spawn("Colonist", c.pawn.area, c.pawn.x, c.pawn.y, "ana");
      if (c.hungry) {
        s.world().ecs.get<Hunger>(pawn)->current = 60.0;
      } else {
        s.world().ecs.get<Mood>(pawn)->current = 20.0;
      }

      const auto served = [&] {
        if (c.hungry) return !s.lines_with("[jobs] Ate:").empty();
        const ActiveTask* active = s.world().ecs.get<ActiveTask>(pawn);
        return active != nullptr && std::holds_alternative<task::Relax>(active->task);
      };
      ASSERT_TRUE(s.run_until(served, c.ticks));
      EXPECT_EQ(s.world().ecs.get<Position>(pawn)->area, "island");
      if (c.hungry) {
        std::uint32_t left = 0;
        for (const Entity e : home) left += s.world().ecs.get<ItemStack>(e)->count;
        EXPECT_EQ(left, 29u) << "one unit eaten from home";
        EXPECT_EQ(s.world().ecs.get<ItemStack>(next_door)->count, 1u) << "none from next door";
      } else {
        const auto& relax = std::get<task::Relax>(s.world().ecs.get<ActiveTask>(pawn)->task);
        EXPECT_NE(std::find(home.begin(), home.end(), relax.target), home.end()) << "a flower bed at home";
        EXPECT_FALSE(s.world().ecs.has<Reserved>(next_door));
      }
      EXPECT_TRUE(s.lines_with("MoveTo failed").empty());
    }
  }
}

}  // namespace need_jobs_scenario_test
}  // namespace ormela::jobs
