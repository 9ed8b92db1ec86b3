#include "events/register.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace {

using world::GameWorld;

std::vector<std::string> labels(const Events& table, Event event) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < table.handler_count(event); ++i) out.push_back(table.handler_at(event, i).label);
  return out;
}

TEST(RegisterBehaviorsTest, EachEventKindListsItsHandlersInDispatchOrder) {
  Events table;
  register_behaviors(table);
  const std::vector<std::pair<Event, std::vector<std::string>>> rows = {
      {Event::on_create, {"Blocking", "MovementCost", "Pawn"}},
      {Event::on_destroy, {"Blocking", "MovementCost", "Teleporter"}},
      {Event::needs_tick, {"Hunger", "Tiredness", "Mood"}},
      {Event::get_job_offers,
       {"CombatDisposition", "Hostile", "Hunger", "Tiredness", "Mood", "Harvest", "Chop", "Mine", "Haul",
        "Construction", "Planting", "Craft", "Wander"}},
      {Event::gather_sense_caps, {"Eyes"}},
      {Event::get_skill_work_modifier, {"Skills"}},
      {Event::get_nearest_attackable_pawn, {"Global"}},
      {Event::work_task_completed, {"Skills"}},
      {Event::active_task_started, {"Pawn"}},
      {Event::active_task_ended, {"Pawn"}},
      {Event::damage, {"CombatInterrupt", "Vitality"}},
      {Event::death, {"Inventory", "Job", "Destroy"}},
      {Event::consume_energy, {"Pawn"}},
      {Event::recharge_energy, {"Pawn"}},
      {Event::validate_interior_layout, {}},
  };
  ASSERT_EQ(rows.size(), kEventKindCount);
  for (const auto& [event, expected] : rows) {
    SCOPED_TRACE(std::string(as_str(event)));
    EXPECT_EQ(labels(table, event), expected);
  }
}

GameWorld bundled_world() {
  RegistryLoadResult loaded = Registry::load(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  if (auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *error;
  Events table;
  register_behaviors(table);
  Registry* registry = std::get_if<Registry>(&loaded);
  GameWorld world(registry != nullptr ? std::move(*registry) : Registry{}, std::move(table));
  world.cartographer.create_map("map_a", 12, 12);
  return world;
}

TEST(RegisterBehaviorsTest, SpawnedTreesAndRocksBlockTheirCellsUntilDestroyed) {
  GameWorld world = bundled_world();
  const auto tree = world.spawn("Tree", world::SpawnContext::at("map_a", 3, 4));
  const auto rocks = world.spawn("Rocks", world::SpawnContext::at("map_a", 5, 6));
  const auto hedge = world.spawn("Hedge", world::SpawnContext::at("map_a", 7, 8));
  ASSERT_TRUE(tree && rocks && hedge);

  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 3, 4));
  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 5, 6));
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 4, 4));
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 7, 8));
  EXPECT_EQ(world.cartographer.step_cost("map_a", 7, 8), std::optional<std::uint32_t>(4));

  world.destroy_entity(*tree);
  world.destroy_entity(*hedge);
  EXPECT_FALSE(world.cartographer.is_blocking("map_a", 3, 4));
  EXPECT_TRUE(world.cartographer.is_blocking("map_a", 5, 6));
  EXPECT_EQ(world.cartographer.step_cost("map_a", 7, 8), std::optional<std::uint32_t>(0));
}

}  // namespace
}  // namespace ormela::events
