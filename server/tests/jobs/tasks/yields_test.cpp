/*
 * Checks how finished harvesting, chopping or mining turns a target's yield lists into items on
 * the ground. get_yields picks the list for the kind of work and rolls its lines, spawn_yields
 * puts the chosen ones down and logs the result, and complete_task runs the whole path, which also
 * takes a chopped or mined target down. Each test builds a Field, whose generator restarts from a
 * fixed seed after setup. A second generator with the same seed can then foretell the rolls and
 * tell how many draws were used.
 */
#include "jobs/tasks/yields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "jobs/task_ops.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace yields_test {

using world::Entity;
using world::Task;
namespace task = world::task;

using world::GameWorld;
using Chosen = std::vector<std::pair<EntityType, std::uint32_t>>;

// The world's generator and the reference generators must start from this same seed, or comparing
// their draws would mean nothing.
constexpr std::array<std::uint8_t, utils::ChaChaRng::kSeedBytes> kSeed{7};

registry::EntityDef def(std::string id) {
  registry::EntityDef d;
  d.id = id;
  d.display_name = id;
  d.render = {1, 1, 1};
  return d;
}

// A line without a chance is certain and uses no draw; a line with one uses a draw even when the
// chance is 0 or 1.
registry::ItemCount line(std::string type, std::uint32_t count, std::optional<float> chance = std::nullopt) {
  return registry::ItemCount{std::move(type), count, chance};
}

// A plant kind with the given lists, and the items it may give ("Ghost" has no definition).
registry::Registry content(std::vector<registry::ItemCount> harvest, std::vector<registry::ItemCount> chop = {},
                           std::vector<registry::ItemCount> mine = {}) {
  registry::Registry registry;
  registry::EntityDef plant = def("Plant");
  plant.harvest_yields = std::move(harvest);
  plant.chop_yields = std::move(chop);
  plant.mine_yields = std::move(mine);
  for (registry::EntityDef d : {plant, def("Berry"), def("Seed"), def("Log"), def("Stone")}) {
    if (d.id != "Plant") d.item_stack = registry::ItemStackDef{20};
    // The key is a copy of its own, so moving it into the map leaves the definition's id intact
    // for the second move.
    std::string id = d.id;
    registry.entities.emplace(std::move(id), std::move(d));
  }
  return registry;
}

// The plant starts without Choppable or Mineable, so a test that wants it taken down must add one
// of them.
struct Field {
  GameWorld world;
  Entity plant;
  Entity worker;  // beside the plant, below it

  explicit Field(registry::Registry registry) : world(std::move(registry), world::Events{}) {
    world.cartographer.create_map("a", 8, 8);
    plant = world.create_entity(Position{3, 4, "a"}, EntityType("Plant")).first;
    worker = world.create_entity(Position{3, 5, "a"}, Pawn{}).first;
    // Any entity created after this line draws for its id again, so a test that counts draws must
    // not create one before its check.
    world.rng.generator = utils::ChaChaRng(kSeed);  // drawing the ids used it
  }

  // The next draw of the world's generator, compared with a fresh generator of the same seed after
  // `draws` draws: tells how many draws the world has used.
  bool used_draws(std::size_t draws) {
    // The check uses up a draw of the world's generator itself, so ask it once per world, after
    // the rolls. With draws at 2, the reference skips two values and both sides must then give the
    // same third one.
    utils::ChaChaRng reference(kSeed);
    for (std::size_t i = 0; i < draws; ++i) reference.next_u32();
    return world.rng.generator.next_u32() == reference.next_u32();
  }

  // (kind, count) of every item lying on (x, y), in store order.
  std::vector<std::pair<std::string, std::uint32_t>> items_at(std::int32_t x, std::int32_t y) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    // The plant has no ItemStack and is therefore not listed, even though it stands on the cell
    // asked about.
    world.ecs.each<Position, EntityType, ItemStack>([&](Entity, const Position& p, const EntityType& t, const ItemStack& s) {
      if (p.x == x && p.y == y) out.emplace_back(t.str(), s.count);
    });
    return out;
  }
};

// The draws a fresh generator of the test seed gives, as the yield roll reads them.
std::vector<float> reference_draws(std::size_t n) {
  utils::ChaChaRng reference(kSeed);
  std::vector<float> out;
  // used_draws counts in next_u32 steps, so the two helpers agree only while one unit float uses
  // up one such step.
  for (std::size_t i = 0; i < n; ++i) out.push_back(reference.next_unit_float());
  return out;
}

TEST(YieldsTest, OnlyLinesWithAChanceDrawAndTheyWinWhenTheChanceExceedsTheDraw) {
  const std::vector<float> draws = reference_draws(2);
  // Chances just above and at each draw: above wins, equal loses.
  const float above0 = std::nextafter(draws[0], 2.0f);
  struct Case {
    std::string name;
    std::vector<registry::ItemCount> lines;
    Chosen chosen;
    std::size_t draws;
  };
  // The last number of a row is the draws used. A certain line does not shift the sequence: with
  // Seed certain and Berry after it, Berry still meets the first draw. A losing line does use its
  // draw, so in the row where Berry loses, Seed is measured against the second.
  const std::vector<Case> cases = {
      {"no chances", {line("Berry", 2), line("Seed", 1)}, {{EntityType("Berry"), 2}, {EntityType("Seed"), 1}}, 0},
      {"always and never", {line("Berry", 1, 1.0f), line("Seed", 1, 0.0f), line("Log", 3)},
       {{EntityType("Berry"), 1}, {EntityType("Log"), 3}}, 2},
      {"a chance just above the draw wins", {line("Seed", 1), line("Berry", 4, above0)}, {{EntityType("Seed"), 1}, {EntityType("Berry"), 4}}, 1},
      {"a chance equal to the draw loses", {line("Berry", 4, draws[0]), line("Seed", 1, std::nextafter(draws[1], 2.0f))},
       {{EntityType("Seed"), 1}}, 2},
      {"an unknown kind is still chosen", {line("Ghost", 2)}, {{EntityType("Ghost"), 2}}, 0},
      {"empty list", {}, {}, 0},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh world, since both the roll and the check move the generator on.
    Field f(content(c.lines));
    EXPECT_EQ(get_yields(f.world, f.plant, YieldKind::Harvest), c.chosen) << c.name;
    EXPECT_TRUE(f.used_draws(c.draws)) << c.name;
  }
}

TEST(YieldsTest, TheKindOfWorkChoosesTheList) {
  // One plant carries all three lists, so reading the wrong one shows up as a wrong item and not
  // just as an empty result.
  Field f(content({line("Berry", 1)}, {line("Log", 2)}, {line("Stone", 3)}));
  EXPECT_EQ(get_yields(f.world, f.plant, YieldKind::Harvest), (Chosen{{EntityType("Berry"), 1}}));
  EXPECT_EQ(get_yields(f.world, f.plant, YieldKind::Chop), (Chosen{{EntityType("Log"), 2}}));
  EXPECT_EQ(get_yields(f.world, f.plant, YieldKind::Mine), (Chosen{{EntityType("Stone"), 3}}));

  // Neither an entity without a kind nor one whose kind the registry does not know has lists to
  // read; both give an empty result.
  const Entity untyped = f.world.create_entity(Position{1, 1, "a"}).first;
  const Entity unknown = f.world.create_entity(Position{1, 2, "a"}, EntityType("Fern")).first;
  EXPECT_TRUE(get_yields(f.world, untyped, YieldKind::Harvest).empty());
  EXPECT_TRUE(get_yields(f.world, unknown, YieldKind::Harvest).empty());
}

TEST(YieldsTest, YieldsLandAsStacksOnTheTargetCellAndTheLineCountsEveryChosenLine) {
  Field f(content({line("Berry", 3), line("Ghost", 2), line("Seed", 0, 1.0f)}));
  testing_support::StderrCapture log;
  EXPECT_EQ(f.world.tile_occupancy_count("a", 3, 4), 1u);  // the plant itself
  spawn_yields(f.world, f.plant, YieldKind::Harvest, f.worker);
  // The first stack stays under the plant; the next goes down like a dropped item, on the first
  // free cell around it (the one above comes first).
  EXPECT_EQ(f.items_at(3, 4), (std::vector<std::pair<std::string, std::uint32_t>>{{"Berry", 3}}));
  EXPECT_EQ(f.items_at(3, 3), (std::vector<std::pair<std::string, std::uint32_t>>{{"Seed", 1}}))
      << "an unknown kind spawns nothing, a count of 0 gives one unit";
  EXPECT_EQ(f.world.tile_occupancy_count("a", 3, 4), 1u + 1u);  // and the first stack
  // The 3 counts chosen lines, not stacks: Berry and Seed landed, and Ghost is counted although it
  // spawned nothing.
  EXPECT_EQ(log.text(), "[jobs] Harvest complete at (3,4): 3 yield types\n");
}

TEST(YieldsTest, ATargetOffTheMapGivesNothingDrawsNothingAndLogsNothing) {
  // The chance of 1 matters: rolling this line would use a draw, so finding none used shows that
  // the position is checked before the roll.
  Field f(content({line("Berry", 3, 1.0f)}));
  f.world.clear_position(f.plant);
  testing_support::StderrCapture log;
  spawn_yields(f.world, f.plant, YieldKind::Harvest, f.worker);
  EXPECT_EQ(log.text(), "");
  // Counting the whole store catches an item spawned anywhere, even one without a position.
  EXPECT_EQ(f.world.ecs.size(), 2u);  // the plant and its worker
  EXPECT_TRUE(f.used_draws(0));
}

TEST(YieldsTest, AnEmptyRollStillLogsItsLine) {
  // The only line has a chance of 0 and loses, so the roll comes back empty. The target is on the
  // map, though, so the work is still logged, with a count of 0.
  Field f(content({}, {line("Log", 1, 0.0f)}));
  testing_support::StderrCapture log;
  spawn_yields(f.world, f.plant, YieldKind::Chop, f.worker);
  EXPECT_EQ(log.text(), "[jobs] Chop complete at (3,4): 0 yield types\n");
}

TEST(YieldsTest, ChoppingAndMiningTakeTheTargetDownOnceEvenWhenTwoPawnsFinishInOneTick) {
  // These empty tasks only select the kind of work; the task that is completed, with its target,
  // is built further down.
  for (const Task& work : {Task(task::Chop{}), Task(task::Mine{})}) {
    const bool chop = std::holds_alternative<task::Chop>(work);
    Field f(content({}, {line("Log", 4)}, {line("Stone", 2)}));
    const std::string item = chop ? "Log" : "Stone";
    const std::uint32_t count = chop ? 4 : 2;
    // The designation is there so the test can see that the completion clears it.
    world::designate_entity(f.world, f.plant, chop ? DesignationKind::Chop : DesignationKind::Mine, "ann");
    const Entity pawn = f.world.create_entity(Position{3, 5, "a"}, Pawn{}).first;
    const Entity other = f.world.create_entity(Position{2, 5, "a"}, Pawn{}).first;
    // A real tree or rock: only a target with the kind's component is taken down.
    if (chop) {
      f.world.ecs.insert(f.plant, Choppable{40});
    } else {
      f.world.ecs.insert(f.plant, Mineable{60});
    }
    const Task done = chop ? Task(task::Chop{f.plant, 40}) : Task(task::Mine{f.plant, 60});

    testing_support::StderrCapture log;
    complete_task(f.world, pawn, done);
    // The first call has already given the yields and put the plant on the destroy list. The
    // second must not add another stack, queue the plant again or log a second line, which the
    // exact comparisons below would show.
    complete_task(f.world, other, done);
    EXPECT_EQ(f.items_at(3, 4), (std::vector<std::pair<std::string, std::uint32_t>>{{item, count}})) << item;
    EXPECT_FALSE(f.world.ecs.has<Designated>(f.plant));
    ASSERT_EQ(f.world.destroy_list().size(), 1u) << item;
    EXPECT_EQ(f.world.destroy_list()[0].entity, f.plant);
    EXPECT_EQ(f.world.destroy_list()[0].area, "a");
    EXPECT_EQ(log.text(), std::string("[jobs] ") + (chop ? "Chop" : "Mine") + " complete at (3,4): 1 yield types\n");
  }
}

TEST(YieldsTest, ATargetThatIsGoneIsNotTakenDown) {
  Field f(content({}, {line("Log", 4)}));
  const Entity pawn = f.world.create_entity(Position{3, 5, "a"}, Pawn{}).first;
  // The plant is removed at once, not queued, so the task below holds a handle to an entity that
  // no longer exists. Its completion must give no entry on the destroy list and no log line.
  f.world.remove_entity_now(f.plant);
  testing_support::StderrCapture log;
  complete_task(f.world, pawn, task::Chop{f.plant, 40});
  EXPECT_TRUE(f.world.destroy_list().empty());
  EXPECT_EQ(log.text(), "");
}

}  // namespace yields_test
}  // namespace ormela::jobs::tasks
