#pragma once

// Finishing a construction: the blueprint entity becomes the building it stood for. It keeps its
// id, position, owner and `Buildable`, loses `UnderConstruction`, takes the look and footprint of
// its definition, and then one of two shapes:
// - a building with an interior gets an area of its own: a walled map, the inner walls of its
//   layout, and a pair of door teleporters joined by a portal edge;
// - any other building gets the working components of its definition (workshop, bed, leisure,
//   growth, chopping, mining) and, when its definition asks for one, a player portal beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components.hpp"
#include "orders/actions.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::building {

using world::Entity;
using world::GameWorld;

inline constexpr std::string_view kInteriorWallDef = "InteriorWall";
inline constexpr U32Pair kDoorSprite{26, 4};
inline constexpr U32Pair kBuildingPortalSprite{1, 6};
// Where the outside door stands relative to a building whose `Buildable` names no door offset.
inline constexpr I32Pair kDefaultDoorOffset = orders::kDefaultDoorOffset;

// What finishing reads of a blueprint: its entity type, `Buildable`, position and owner id.
struct BlueprintSnapshot {
  std::string entity_type;
  Buildable buildable;
  Position position;
  std::string owner_id;
};

// Copies of the four, or none as soon as one of them is missing.
std::optional<BlueprintSnapshot> read_entity_snapshot(const GameWorld& world, Entity entity);

// Turns the finished blueprint into its building, and moves the loose items lying on the cells it
// blocks to cells beside it that walks reach. Does nothing for an entity missing one of the
// snapshot's components or whose entity type has no definition.
void finalize_construction(GameWorld& world, Entity blueprint);

// A fresh all-grass map for the interior, named "{display name} (Interior)" and owned as given.
void init_indoor_area(GameWorld& world, std::string_view area, std::uint32_t width, std::uint32_t height,
                      std::string_view building_display_name, std::string_view owner_id);
// A wall on every cell of the map's outer ring but the door, row by row.
void spawn_interior_perimeter_walls(GameWorld& world, std::string_view area, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t door_x, std::uint32_t door_y);
// A wall on every cell the layout marks, row by row.
void spawn_interior_walls(GameWorld& world, std::string_view area, const InteriorLayout& layout);
// The outside and inside doors, the portal edge between them, the outside door cell cleared of
// blocking, and the labels of teleporters leading into either area refreshed.
void spawn_interior_door_pair(GameWorld& world, std::string_view building_area, I32Pair outside_door,
                              std::string_view interior_area, I32Pair inside_door,
                              std::string_view building_display_name);
// An open, unlinked player portal owned by `owner_id`; its cell no longer blocks.
Entity spawn_building_portal(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                             std::string_view owner_id);

}  // namespace ormela::building
