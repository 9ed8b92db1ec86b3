// Needs through the whole pipeline: a pawn at the edge of starvation dies in the needs slot, what it
// carried falls around it, and clients see the fallen item and the pawn's removal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/scenario.hpp"

namespace ormela::systems {
namespace needs_scenario_test {

using testing::Scenario;

TEST(NeedsScenarioTest, AStarvingPawnSpillsWhatItCarriesAndClientsSeeTheSpilledItem) {
  Scenario s;
  s.area("map_a", 5, 5).subscribe("map_a");
  const world::Entity pawn = s.spawn("Colonist", "map_a", 2, 2, "ana");
  const world::Entity log = s.spawn("Log", "map_a", 0, 0);
  const std::string log_id = s.id(log);
  s.command([&](world::GameWorld& w) {
    w.clear_position(log);  // in the pawn's hands
    w.ecs.get<Inventory>(pawn)->items.push_back(log_id);
    w.ecs.get<Hunger>(pawn)->current = 99.99;
  });

  const std::string pawn_id = s.id(pawn);
  const std::string name = s.world().ecs.get<Name>(pawn)->full;

  s.run();

  const std::vector<std::string> died = {"[death] Spilled inventory item " + log_id.substr(0, 8),
                                         "[death] " + name + " has died"};
  EXPECT_EQ(s.lines_with("[death]"), died);
  const std::vector<std::string> pawn_deltas = testing::delta_kinds(s.update(0, "map_a"), pawn_id);
  ASSERT_FALSE(pawn_deltas.empty());
  EXPECT_EQ(pawn_deltas.back(), "Destroy") << "clients see the dead pawn go";
  EXPECT_FALSE(s.world().ecs.contains(pawn));
  const Position* at = s.world().ecs.get<Position>(log);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ((I32Pair{at->x, at->y}), (I32Pair{2, 2}));
  const SerializedEntity* shown = testing::full_record(s.update(0, "map_a"), log_id);
  ASSERT_NE(shown, nullptr) << "the spilled item is sent to the area's clients";
  EXPECT_EQ(shown->position, (Position{2, 2, "map_a"}));
}

}  // namespace needs_scenario_test
}  // namespace ormela::systems
