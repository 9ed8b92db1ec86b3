// A plant growing through the whole pipeline: it grows only on growth ticks and clients hear of it
// only when its stage changes or it matures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/scenario.hpp"

namespace ormela::systems {
namespace growth_scenario_test {

using testing::Scenario;

TEST(GrowthScenarioTest, APlantIsSentOnlyWhenItsStageChangesOrItMatures) {
  registry::Registry registry = testing::scenario_registry();
  registry::EntityDef bush = testing::scenario_def("Berry bush");
  bush.growable = registry::GrowableDef{2.0, {{4, 0}, {5, 0}}, std::nullopt};
  bush.harvestable = registry::HarvestableDef{30};
  testing::add_def(registry, bush);
  Scenario s(std::move(registry));
  s.area("map_a", 4, 4).subscribe("map_a");
  const world::Entity plant = s.spawn("Berry bush", "map_a", 1, 1);
  const std::string id = s.id(plant);

  s.run(401);

  std::vector<std::uint64_t> sent;
  for (const testing::TickRecord& record : s.history()) {
    if (!testing::delta_kinds(s.update(record.tick, "map_a"), id).empty()) sent.push_back(record.tick);
  }
  // Spawned (tick 0), stage 1 at growth 1.0 (tick 100), mature at 2.0 (tick 300).
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{0, 100, 300}));

  const SerializedEntity* staged = testing::full_record(s.update(100, "map_a"), id);
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(staged->growable->stage, 1u);
  EXPECT_EQ((U32Pair{staged->render->sprite_x, staged->render->sprite_y}), (U32Pair{5, 0}));
  EXPECT_FALSE(staged->harvestable.has_value());

  const SerializedEntity* ripe = testing::full_record(s.update(300, "map_a"), id);
  ASSERT_NE(ripe, nullptr);
  EXPECT_DOUBLE_EQ(ripe->growable->current, 2.0);
  EXPECT_EQ(ripe->growable->stage, 1u);
  EXPECT_EQ(ripe->harvestable, (Harvestable{true, 30}));
}

}  // namespace growth_scenario_test
}  // namespace ormela::systems
