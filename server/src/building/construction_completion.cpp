/*
 * Turns a blueprint entity into its building in place. finalize_construction first copies what it
 * needs into a BlueprintSnapshot, because later steps remove components, then runs
 * apply_common_steps and one of two finishers. finish_with_interior creates the new area's map,
 * then its walls, then the two doors; finish_plain adds components to the entity itself and may
 * set a portal beside it. Doors and portals change both the entities and the cartographer, and the
 * two must agree. Loose items are moved last, once the finisher has settled what the building
 * blocks.
 */
#include "building/construction_completion.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "interior_layout.hpp"
#include "items/item_stack.hpp"
#include "utils/fatal_error.hpp"
#include "utils/log.hpp"
#include "world/definition_look.hpp"
#include "world/game_world.hpp"
#include "orders/actions.hpp"
#include "portals/portals.hpp"
#include "world/queries.hpp"
#include "world/spawn.hpp"

namespace ormela::building {

using world::SpawnContext;

namespace {

constexpr std::string_view kInteriorNameSuffix = " (Interior)";
constexpr std::string_view kWallSpawnFailed = "InteriorWall entity def";
constexpr std::string_view kInsideDoorLabel = "Exit";

// The cell `offset` away from (x, y); a sum beyond the 32-bit range is held at its edge, which
// lies off every map.
I32Pair offset_cell(std::int32_t x, std::int32_t y, I32Pair offset) {
  // The sum is formed in 64 bits because signed 32-bit overflow is undefined. With x = 2147483647
  // and an offset of 1, the sum 2147483648 is clamped back to 2147483647.
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{x} + offset.first, lo, hi)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{y} + offset.second, lo, hi))};
}

// A wall that cannot be spawned ends in a FatalError, so an interior is never finished with a
// silent gap.
void spawn_wall(GameWorld& world, std::string_view area, std::uint32_t x, std::uint32_t y) {
  const auto wall = world.spawn(kInteriorWallDef,
                                SpawnContext::at(area, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
  if (!wall) throw utils::FatalError(std::string(kWallSpawnFailed));
}

// The steps both shapes start with: the definition's look, name and footprint, and no longer
// under construction.
void apply_common_steps(GameWorld& world, Entity entity, const registry::EntityDef& def, bool with_interior) {
  adopt_definition_look(world, entity, def);
  world.ecs.remove<UnderConstruction>(entity);
  // Without its EntityType the building no longer yields a snapshot, so calling
  // finalize_construction on it again does nothing. The finishers work from the copied snapshot
  // and definition instead.
  if (with_interior) world.ecs.remove<EntityType>(entity);
}

void finish_with_interior(GameWorld& world, Entity entity, const BlueprintSnapshot& snap,
                          const registry::EntityDef& def) {
  // A blueprint that names no interior size gets the default width and height, and both the map
  // and the default layout are built from this one size.
  const U32Pair size = snap.buildable.interior_size.value_or(U32Pair{orders::kDefaultInteriorWidth, orders::kDefaultInteriorHeight});
  const auto [width, height] = size;
  const std::string interior = world.new_interior_area_id(snap.position.area);
  const InteriorLayout* stored = world.ecs.get<InteriorLayout>(entity);
  // Held by value: the component is removed further down, and the spawns in between add entities
  // to the same world.
  const InteriorLayout layout = stored != nullptr ? *stored : default_interior_layout(width, height);

  init_indoor_area(world, interior, width, height, def.display_name, snap.owner_id);
  // The perimeter and the door pair get the same door cell, so the gap in the ring is where the
  // inside teleporter stands.
  spawn_interior_perimeter_walls(world, interior, width, height, layout.door_x, layout.door_y);
  spawn_interior_walls(world, interior, layout);
  const I32Pair outside = offset_cell(snap.position.x, snap.position.y,
                                      snap.buildable.door_offset.value_or(kDefaultDoorOffset));
  const I32Pair inside{static_cast<std::int32_t>(layout.door_x), static_cast<std::int32_t>(layout.door_y)};
  spawn_interior_door_pair(world, snap.position.area, outside, interior, inside, def.display_name);

  // The layout has been turned into wall entities by now, so the building no longer carries it.
  world.ecs.remove<InteriorLayout>(entity);
  if (def.leisure_item) world.ecs.insert(entity, LeisureItem{def.leisure_item->quality});
  world.mark_dirty(entity);
  utils::log_line("[world] Building '" + def.display_name + "' complete with interior '" + utils::log_safe(interior) +
                  "'");
}

// The checks are independent, so one definition can add several roles, for instance a bed that is
// also a leisure item.
void finish_plain(GameWorld& world, Entity entity, const BlueprintSnapshot& snap, const registry::EntityDef& def) {
  if (def.workshop) {
    world.ecs.insert(entity, Workshop{*def.workshop, 0, 0});
    world.ecs.insert(entity, WorkshopState{});
  }
  // The portal offset comes from the definition, whereas the door offset of an interior comes from
  // the blueprint's own Buildable.
  if (def.buildable && def.buildable->portal_offset) {
    const I32Pair cell = offset_cell(snap.position.x, snap.position.y, *def.buildable->portal_offset);
    spawn_building_portal(world, snap.position.area, cell.first, cell.second, snap.owner_id);
  }
  if (def.sleepable) {
    world.ecs.insert(entity, Sleepable{def.sleepable->recovery_rate});
    // Has to come after apply_common_steps, which gives the building its definition's footprint; a
    // bed must not block its cells.
    remove_blocking(world, entity);
  }
  if (def.growable) {
    remove_blocking(world, entity);
    const registry::GrowableDef& g = *def.growable;
    // Growth starts at 0.0 in stage 0, whatever the blueprint was; the maximum and the number of
    // stages come from the definition.
    world.ecs.insert(entity, Growable{0.0, g.max, 0, g.stage_count()});
    world.ecs.insert(entity, GrowthSprites{g.growth_sprites});
  }
  if (def.leisure_item) world.ecs.insert(entity, LeisureItem{def.leisure_item->quality});
  if (def.choppable) world.ecs.insert(entity, Choppable{def.choppable->work_required});
  if (def.mineable) world.ecs.insert(entity, Mineable{def.mineable->work_required});
  world.mark_dirty(entity);
  utils::log_line("[world] Construction '" + def.display_name + "' finalized at (" + std::to_string(snap.position.x) +
                  "," + std::to_string(snap.position.y) + ")");
}

}  // namespace

// Returns copies rather than pointers, so the result outlives the removal of the components it was
// read from. A blueprint without an Owner gives none and is therefore never finished.
std::optional<BlueprintSnapshot> read_entity_snapshot(const GameWorld& world, Entity entity) {
  const EntityType* type = world.ecs.get<EntityType>(entity);
  if (type == nullptr) return std::nullopt;
  const Buildable* buildable = world.ecs.get<Buildable>(entity);
  if (buildable == nullptr) return std::nullopt;
  const Position* position = world.ecs.get<Position>(entity);
  if (position == nullptr) return std::nullopt;
  const Owner* owner = world.ecs.get<Owner>(entity);
  if (owner == nullptr) return std::nullopt;
  return BlueprintSnapshot{std::string(type->as_str()), *buildable, *position, owner->id};
}

// UnderConstruction is not checked here, so the caller must know that the work is done. Both early
// returns come before the first change, leaving a skipped entity as it was.
void finalize_construction(GameWorld& world, Entity blueprint) {
  const std::optional<BlueprintSnapshot> snap = read_entity_snapshot(world, blueprint);
  if (!snap) return;
  const registry::EntityDef* found = world.registry.get(snap->entity_type);
  if (found == nullptr) return;
  const registry::EntityDef def = *found;
  // The blueprint's Buildable, not the definition's, decides which shape the building takes.
  const bool with_interior = snap->buildable.creates_interior;
  apply_common_steps(world, blueprint, def, with_interior);
  if (with_interior) {
    finish_with_interior(world, blueprint, *snap, def);
  } else {
    finish_plain(world, blueprint, *snap, def);
  }
  // Nothing stays buried under the finished building.
  items::move_items_off_blocked_footprint(world, blueprint);
}

void init_indoor_area(GameWorld& world, std::string_view area, std::uint32_t width, std::uint32_t height,
                      std::string_view building_display_name, std::string_view owner_id) {
  world.cartographer.create_map(area, width, height);
  world.cartographer.set_display_name(area, std::string(building_display_name) + std::string(kInteriorNameSuffix));
  world.cartographer.set_owner(area, std::string(owner_id));
}

// A 6 by 5 map with its door at (3, 4) has 18 ring cells and gets 17 walls. A door off the ring
// leaves no gap. With a width or height of 0 the loop body never runs, so the unsigned
// subtractions cannot wrap there.
void spawn_interior_perimeter_walls(GameWorld& world, std::string_view area, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t door_x, std::uint32_t door_y) {
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      if (ring && !(x == door_x && y == door_y)) spawn_wall(world, area, x, y);
    }
  }
}

// The marks are stored row first: walls[2][5] puts a wall at x = 5, y = 2. Rows may differ in
// length, and an empty layout spawns nothing.
void spawn_interior_walls(GameWorld& world, std::string_view area, const InteriorLayout& layout) {
  for (std::size_t y = 0; y < layout.walls.size(); ++y) {
    const std::vector<bool>& row = layout.walls[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (row[x]) spawn_wall(world, area, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    }
  }
}

void spawn_interior_door_pair(GameWorld& world, std::string_view building_area, I32Pair outside_door,
                              std::string_view interior_area, I32Pair inside_door,
                              std::string_view building_display_name) {
  // Each teleporter stands on the cell the other one leads to, so the two positions and
  // destinations must be changed together.
  spawn_teleporter(world, Position{outside_door.first, outside_door.second, std::string(building_area)},
                   kDoorSprite.first, kDoorSprite.second,
                   Teleporter{std::string(interior_area), inside_door.first, inside_door.second,
                              "Enter " + std::string(building_display_name)});
  spawn_teleporter(world, Position{inside_door.first, inside_door.second, std::string(interior_area)},
                   kDoorSprite.first, kDoorSprite.second,
                   Teleporter{std::string(building_area), outside_door.first, outside_door.second,
                              std::string(kInsideDoorLabel)});
  world.cartographer.add_portal(std::string(building_area), outside_door, std::string(interior_area), inside_door);
  // Only the outside cell is cleared: the perimeter walls already left the inside door cell open.
  world.cartographer.set_blocking(building_area, outside_door.first, outside_door.second, false);
  // Comes after both teleporters exist, since one leads into each of these areas.
  world.refresh_teleporter_labels_for_destination(building_area);
  world.refresh_teleporter_labels_for_destination(interior_area);
}

// Unlike the door pair, this adds no portal edge, because the portal has no other end yet. Owner,
// name and link state are inserted afterwards, as spawn_teleporter is given just the position,
// sprite and Teleporter.
Entity spawn_building_portal(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                             std::string_view owner_id) {
  world.cartographer.set_blocking(area, x, y, false);
  const Entity portal =
      spawn_teleporter(world, Position{x, y, std::string(area)}, kBuildingPortalSprite.first,
                       kBuildingPortalSprite.second, Teleporter{std::string(), 0, 0, std::string(portals::kPlayerPortalLabel)});
  world.ecs.insert(portal, Owner{std::string(owner_id)});
  const std::string name(portals::kPlayerPortalLabel);
  world.ecs.insert(portal, Name{name, name, std::string()});
  world.ecs.insert(portal, PortalLink{true});
  world.ecs.insert(portal, PendingPortalOffers{});
  return portal;
}

}  // namespace ormela::building
