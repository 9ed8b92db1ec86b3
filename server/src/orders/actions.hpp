#pragma once

// Laying work out on a map: zones, construction blueprints (with the interior layout of a building
// that makes one) and planting sites, and taking blueprints back. None of them looks at the cells
// it places on; the caller chooses the place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "registry/entity_def.hpp"
#include "world/ecs.hpp"
#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::orders {

using world::Done;
using world::Entity;
using world::GameWorld;
using world::Result;

// The sprite cell every blueprint and planting site shows until it is finished.
inline constexpr std::uint32_t kBlueprintSpriteX = 28;
inline constexpr std::uint32_t kBlueprintSpriteY = 2;

// The interior of a building that makes one but gives no size.
inline constexpr std::uint32_t kDefaultInteriorWidth = 8;
inline constexpr std::uint32_t kDefaultInteriorHeight = 10;
static_assert(kDefaultInteriorWidth <= kMaxInteriorSide && kDefaultInteriorHeight <= kMaxInteriorSide,
              "a client can send a layout for the default interior");

// Where the outside door stands relative to a building with an interior whose definition names no
// door offset.
inline constexpr I32Pair kDefaultDoorOffset{0, 1};

// A cell a building opens onto, as an offset from its top-left cell, and what it is ("Door",
// "Portal"): a walk must be able to end there for the building to be entered or its portal used.
struct Opening {
  std::string_view what;
  I32Pair offset;
};

// The openings of a building of `buildable`: the outside door of one with an interior (at
// kDefaultDoorOffset when its definition names none), then the portal cell of one with a portal
// offset.
std::vector<Opening> building_openings(const registry::BuildableDef& buildable);

// The refusal of a building of `buildable` placed at (x, y) of `area` whose outside door (a building
// with an interior) or portal cell (one with a portal offset) would lie outside the area's map:
// "Door cell (x,y) lies outside the map" or "Portal cell (x,y) lies outside the map". No walk could
// end there, so the building could never be entered or its portal used. None when they lie on it.
std::optional<std::string> opening_off_map_refusal(const GameWorld& world, std::string_view area,
                                                   const registry::BuildableDef& buildable, std::int32_t x,
                                                   std::int32_t y);

// A zone of the player's faction (created when missing). Cannot fail.
void create_zone(GameWorld& world, std::string_view player, std::string_view area, std::int32_t x, std::int32_t y,
                 std::uint32_t width, std::uint32_t height, ZoneType zone_type, bool replant_trees);

// A zone of the given faction, never replanting; answers its id. Logs nothing.
std::string create_faction_zone(GameWorld& world, Entity faction, std::string_view area, std::int32_t x,
                                 std::int32_t y, std::uint32_t width, std::uint32_t height, ZoneType zone_type);

// A construction blueprint of the player's faction. A building that makes an interior carries the
// sent layout, or the default one; every check runs before the world is changed.
Result<Done> create_construction(GameWorld& world, std::string_view player, std::string_view area,
                                    std::string_view building_type, std::int32_t x, std::int32_t y,
                                    const std::optional<InteriorLayout>& layout);

// A construction blueprint of the given faction, without a layout; answers its id. Logs nothing.
Result<std::string> create_faction_construction(GameWorld& world, Entity faction, std::string_view area,
                                                   std::string_view building_type, std::int32_t x, std::int32_t y);

// A planting site of the given faction, refused once the faction holds as many open sites as an
// owner may.
Result<Done> create_planting(GameWorld& world, Entity faction, std::string_view area,
                                std::string_view plant_type, std::int32_t x, std::int32_t y);
// The same for a caller that places a batch of sites and checked the owner's bound for the whole
// batch once: the bound is not counted again here.
Result<Done> create_planting_in_checked_batch(GameWorld& world, Entity faction, std::string_view area,
                                              std::string_view plant_type, std::int32_t x, std::int32_t y);

// Dresses a new planting site: blueprint sprite, "{name} (planting)", `BeingPlanted` with the
// plant's materials, marked changed.
void outfit_planting_blueprint(GameWorld& world, Entity site, std::string_view display_name,
                               const registry::EntityDef& def);

// Takes the player's own blueprint (planting site) back: the pawns working on it drop their jobs
// and it leaves the world. Delivered materials are not refunded.
Result<Done> cancel_construction(GameWorld& world, std::string_view player, std::string_view entity_id);
Result<Done> cancel_planting(GameWorld& world, std::string_view player, std::string_view entity_id);

}  // namespace ormela::orders
