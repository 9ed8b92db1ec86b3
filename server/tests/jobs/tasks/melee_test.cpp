/*
 * Checks that melee::complete sends a damage event for a target that still exists and nothing for
 * a removed one. The world gets an event table whose damage handler only records, so the test
 * reads the event's data instead of its effects.
 */
#include "jobs/tasks/melee.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace melee_test {

using world::Entity;
namespace task = world::task;

using world::GameWorld;

struct Blow {
  Entity target;
  double amount;
  Entity source;
  bool interrupt;
  friend bool operator==(const Blow&, const Blow&) = default;
};

// record_blow is a plain function with no state of its own, so the list is shared through this
// static; it outlives a test and has to be cleared before use.
std::vector<Blow>& blows() {
  static std::vector<Blow> seen;
  return seen;
}

void record_blow(GameWorld&, Entity target, world::Payload& payload) {
  if (const auto* damage = payload.get_if<world::DamageData>()) {
    blows().push_back(Blow{target, damage->amount, damage->source, damage->interrupt});
  }
}

world::Events recording() {
  world::Events table;
  table.on(world::Event::damage, "Record", record_blow);
  return table;
}

TEST(MeleeTest, AFinishedBlowDamagesATargetThatIsStillThere) {
  GameWorld world{registry::Registry{}, recording()};
  const Entity pawn = world.create_entity(Position{1, 1, "a"}, Pawn{}).first;
  const Entity enemy = world.create_entity(Position{2, 1, "a"}, Pawn{}).first;
  const Entity gone = world.create_entity(Position{1, 2, "a"}, Pawn{}).first;
  world.remove_entity_now(gone);
  blows().clear();
  melee::complete(world, pawn, task::Melee{enemy, 12});
  melee::complete(world, pawn, task::Melee{gone, 12});
  // One entry covers both calls: the blow of 12 reaches the enemy with the pawn as source, and the
  // removed target adds none.
  EXPECT_EQ(blows(), (std::vector<Blow>{{enemy, 12.0, pawn, true}}));
  EXPECT_FALSE(world.dirty.contains(pawn)) << "the striker is not marked";
}

}  // namespace melee_test
}  // namespace ormela::jobs::tasks
