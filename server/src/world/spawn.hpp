#pragma once

// Spawning from definitions: the definition's sections become components; pawn definitions take
// the colonist path. Zones and teleporters are raw bundles without a definition.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "components.hpp"
#include "registry/entity_def.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// Where and how to spawn from a definition.
struct SpawnContext {
  std::string area;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::optional<std::pair<std::string, std::string>> name;  // pawns: (first, last); none draws one
  std::optional<Entity> faction;                            // gives Owner and FactionMember
  std::optional<U32Pair> sprites;                           // pawns: sprite cell instead of the definition's
  std::uint32_t stack_count = 1;                            // non-pawns: count of the ItemStack
  bool construction_blueprint = false;
  bool planting_blueprint = false;

  static SpawnContext at(std::string_view area, std::int32_t x, std::int32_t y);
  // Sets the stack count; 0 counts as 1.
  SpawnContext& with_stack_count(std::uint32_t count) &;
  SpawnContext with_stack_count(std::uint32_t count) &&;
};

// Builds the entity from the definition; the caller finishes the spawn.
Entity spawn_from_def(GameWorld& world, const registry::EntityDef& def, SpawnContext ctx);
// The components of the definition that a finished entity carries and a blueprint does not (what it
// is worked, slept, relaxed at or grown as). A planting site gets them when it is planted.
void add_working_components(GameWorld& world, Entity e, const registry::EntityDef& def);
// The pawn path of spawn_from_def.
Entity spawn_colonist(GameWorld& world, const registry::EntityDef& def, SpawnContext ctx);

// The `id` of the entity's Faction; empty when it has none or no longer exists.
std::string faction_owner_id(const GameWorld& world, Entity faction);

Entity spawn_teleporter(GameWorld& world, Position position, std::uint32_t sprite_x, std::uint32_t sprite_y,
                        Teleporter teleporter);
Entity spawn_zone(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t width,
                  std::uint32_t height, ZoneType zone_type, bool replant_trees, Entity faction);

}  // namespace ormela::world
