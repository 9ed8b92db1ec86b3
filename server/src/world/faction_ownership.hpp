#pragma once

// Factions: the entity that carries a faction's identity, goals, work orders and planner state;
// finding or creating it; and the ownership queries the planner and its directives share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "world/faction_member.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// A rectangle of cells: top-left x and y, width and height.
using Rect = PlotRect;

// The faction entity for `id`: the entity registered under the id when it carries Faction, else
// the first entity in store order whose Faction has that id, else a new faction entity (no
// position, empty goals, work orders and planner state) registered under the id. A new one is not
// marked changed, raises no event and is logged nowhere.
Entity find_or_create_faction(GameWorld& world, std::string_view id, std::string_view display_name);

// The faction entity for `id`, found as find_or_create_faction finds it; none when there is none.
std::optional<Entity> find_faction(const GameWorld& world, std::string_view id);

// Whether `name` may become a player or faction id: it names no entity, or names the faction of
// that id. Faction ids share the entity-id space, so a name already taken by another entity would
// take its id over.
bool player_name_available(const GameWorld& world, std::string_view name);
// The same for a player connecting: a computer faction's id is not available either (the player
// would take its island and colonists over while its planner still runs).
bool player_name_available_to_player(const GameWorld& world, std::string_view name);

// Computer factions (made by DebugSpawnFaction) are named "{id} Camp". No other faction gets such
// a name: a player's faction is named after the player alone, and DebugSpawnFaction makes a faction
// of its own or finds a computer faction, never a player's. So the name tells them apart exactly.
inline constexpr std::string_view kComputerFactionSuffix = " Camp";
std::string computer_faction_display_name(std::string_view id);
bool is_computer_faction(const Faction& faction);
// False for an entity without `Faction`.
bool is_computer_faction(const GameWorld& world, Entity faction);
// How many computer factions the world holds.
std::size_t count_computer_factions(const GameWorld& world);
// The refusal for a name that is not available.
std::string player_name_not_available_text(std::string_view name);

// Positioned entities in `area` of kind `building` owned by `owner_id` (blueprints included);
// saturates at the largest 32-bit count.
std::uint32_t count_faction_buildings(const GameWorld& world, std::string_view owner_id, std::string_view area,
                                      std::string_view building);

// The rectangles of the zones in `area` owned by `owner_id`, in store order.
std::vector<Rect> faction_owned_zone_rects(const GameWorld& world, std::string_view owner_id,
                                           std::string_view area);
// The same, leaving out the zones of type `left_out`.
std::vector<Rect> faction_owned_zone_rects_except(const GameWorld& world, std::string_view owner_id,
                                                  std::string_view area, ZoneType left_out);
// The rectangles of the stockpile zones in `area` owned by `owner_id`, in store order.
std::vector<Rect> faction_stockpile_rects(const GameWorld& world, std::string_view owner_id, std::string_view area);

// x <= px < x + w and y <= py < y + h, computed without overflow.
bool point_in_rect(std::int32_t px, std::int32_t py, const Rect& rect);
bool tile_in_any_rect(std::int32_t px, std::int32_t py, const std::vector<Rect>& rects);

}  // namespace ormela::world
