#pragma once

// A small world for the tests of building and colony orders: a handful of definitions covering
// every kind of blueprint, two recipes, a 12 x 12 map "map_ana" owned by "ana", and helpers to
// place owned entities and to read log output.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/faction_ownership.hpp"
#include "world/game_world.hpp"
#include "world/spawn.hpp"

namespace ormela::world::testing {

inline constexpr std::string_view kArea = "map_ana";
inline constexpr std::uint32_t kMapSide = 12;

inline registry::EntityDef def_base(std::string id) {
  registry::EntityDef def;
  def.display_name = id + " name";
  def.id = std::move(id);
  def.sprite = {3, 4};
  def.render = {2, 1, 6};
  return def;
}

// Bench: a workshop with an interior of the default size, two materials (one with a chance).
// Wall: a plain blocking building. Hybrid: both built and planted. Rock: neither.
// Sapling: a plant with one material. Colonist: a pawn.
inline registry::Registry orders_registry() {
  registry::Registry registry;
  registry::EntityDef bench = def_base("Bench");
  bench.workshop = "Bench";
  bench.buildable = registry::BuildableDef{
      {{"Log", 2, 0.5f}, {"Stone", 1, std::nullopt}}, 40.0, true, std::nullopt, std::nullopt, std::nullopt, false};
  registry::EntityDef wall = def_base("Wall");
  wall.blocking = true;
  wall.buildable =
      registry::BuildableDef{{{"Stone", 1, std::nullopt}}, 10.0, false, std::nullopt, std::nullopt, std::nullopt, true};
  registry::EntityDef hybrid = def_base("Hybrid");
  hybrid.buildable = registry::BuildableDef{{}, 1.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  hybrid.plantable = registry::PlantableDef{{}, 1.0, false};
  registry::EntityDef sapling = def_base("Sapling");
  sapling.plantable = registry::PlantableDef{{{"Seed", 1, 0.25f}}, 20.0, true};
  sapling.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}}, std::nullopt};
  registry::EntityDef colonist = def_base("Colonist");
  colonist.is_pawn = true;
  for (registry::EntityDef def : {bench, wall, hybrid, def_base("Rock"), sapling, colonist, def_base("Log")}) {
    std::string id = def.id;
    registry.entities.emplace(std::move(id), std::move(def));
  }
  registry.recipes.push_back(
      registry::RecipeDef{"Plank", "Plank", {{"Log", 1, std::nullopt}}, {{"Log", 1, std::nullopt}}, 5.0, {"Bench"}});
  registry.recipes.push_back(registry::RecipeDef{"Bread", "Bread", {}, {{"Log", 1, std::nullopt}}, 5.0, {"Oven"}});
  return registry;
}

inline GameWorld orders_world(Events events = {}) {
  GameWorld world(orders_registry(), std::move(events));
  world.cartographer.create_map(kArea, kMapSide, kMapSide);
  world.cartographer.set_owner(kArea, "ana");
  return world;
}

// Spawns the definition at the cell, owned by `owner`'s faction when one is given.
inline Entity place(GameWorld& world, std::string_view def, std::int32_t x, std::int32_t y,
                    std::optional<std::string_view> owner = std::nullopt, std::string_view area = kArea) {
  SpawnContext ctx = SpawnContext::at(area, x, y);
  if (owner) ctx.faction = world::find_or_create_faction(world, *owner, *owner);
  std::optional<Entity> e = world.spawn(def, std::move(ctx));
  EXPECT_TRUE(e.has_value()) << def;
  return *e;
}

inline std::string id_of(const GameWorld& world, Entity e) { return world.get_string_id(e).value_or(""); }

// Whether the entity was handed to the two-phase destroy.
inline bool destroy_requested(const GameWorld& world, Entity e) {
  for (const DestroyEntry& entry : world.destroy_list()) {
    if (entry.entity == e) return true;
  }
  return false;
}

// Everything written to standard error while `fn` runs.
template <class Fn>
std::string stderr_of(Fn&& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace ormela::world::testing
