/*
 * Emits death events and checks their results: spilled items, a cancelled job with its target
 * released, a line on stderr and one entry in the destroy list. The events are sent straight to
 * the entity, without a damaging blow before them. Repeating the event shows that a queued entity
 * does not die again.
 */
#include "events/death.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "../support/stderr_capture.hpp"
#include "world/game_world.hpp"
#include "../support/world_lists.hpp"

namespace ormela::events {
namespace death_test {

using world::DeathData;
using world::Entity;
using world::Event;
using world::GameWorld;

// Splits at each newline and leaves out the newline itself. Text after the last newline is
// dropped, so an unfinished line would not be seen.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(DeathTest, ADyingPawnSpillsItsItemsLosesItsJobAndIsDestroyedOnceWhateverComesAfter) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  world.cartographer.create_map("map_a", 20, 20);
  // The item starts without a position and is tied to the pawn by its id in the Inventory below,
  // so a Position found on it later must come from the spill.
  const auto [item, item_id] = world.create_entity(EntityType("Log"), ItemStack{3, 10}, Render{});
  const Entity pawn = world.spawn_raw(Position{4, 4, "map_a"}, Pawn{}, Name{"Ana Smith", "Ana", "Smith"},
                                      Vitality{0.0, 100.0}, Inventory{{item_id}, 5})
                          .first;
  const Entity site = world.spawn_raw(Position{6, 4, "map_a"}).first;
  world.ecs.insert(pawn, world::Job{world::JobType::Construct, 1, world::job_data::Construction{site, {}}, {}});
  world.reserve(site, pawn);
  world.dirty.clear();

  testing_support::StderrCapture capture;
  // Three deaths in a row have to leave the same result as one: two lines of output, one queued
  // entity and one item on the ground.
  for (int death = 0; death < 3; ++death) {
    DeathData died;
    world.emit(pawn, Event::death, died);
  }
  EXPECT_EQ(lines_of(capture.text()), (std::vector<std::string>{"[death] Spilled inventory item " + item_id.substr(0, 8),
                                                                "[death] Ana Smith has died"}));
  ASSERT_EQ(world.destroy_list().size(), 1u);
  EXPECT_EQ(world.destroy_list().front().entity, pawn);
  EXPECT_FALSE(world.ecs.has<world::Job>(pawn));
  EXPECT_FALSE(world.ecs.has<Reserved>(site)) << "the job's target is released";
  const Position* spilled = world.ecs.get<Position>(item);
  ASSERT_NE(spilled, nullptr);
  // The test takes the tile from the item, as it does not fix where a spill lands.
  EXPECT_EQ(world.tile_occupancy_count("map_a", spilled->x, spilled->y), 1u) << "spilled once";
  EXPECT_TRUE(world.dirty.contains(item)) << "clients see the spilled item";
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("map_a"), item));
}

TEST(DeathTest, TheDeathLineOfANamelessEntityHasAnEmptyName) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  const Entity thing = world.spawn_raw(Position{1, 1, "map_a"}).first;
  testing_support::StderrCapture capture;
  DeathData died;
  world.emit(thing, Event::death, died);
  // The empty name leaves its two surrounding spaces next to each other.
  EXPECT_EQ(capture.text(), "[death]  has died\n");
  EXPECT_EQ(world.destroy_list().size(), 1u);
}

}  // namespace death_test
}  // namespace ormela::events
