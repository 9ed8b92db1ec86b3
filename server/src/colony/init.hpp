#pragma once

// Player set-up and the other player-facing world operations: founding a player's colony, the
// building, planting and recipe catalogues, the goal list of a player's faction, and the debugging
// aids that spawn a hostile creature or a computer faction with an island of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "messages.hpp"
#include "client_messages.hpp"
#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::colony {

using world::Done;
using world::GameWorld;
using world::Result;

inline constexpr std::string_view kDebugCreatureDef = "Goblin";
// The goals a debug faction starts with, bound to its island.
inline constexpr std::string_view kDefaultDebugFactionGoals[] = {"FoodStockpile", "LogReserve",
                                                                 "WorkbenchInfrastructure", "PlankReserve"};
// Founds the player's colony: finds or creates the player's faction and generates the island
// "map_{player}" with exactly the given colonists. Refused when the player already has an island
// or owns a positioned entity, and when more colonists are asked for than fit on the island.
Result<std::string> initialize_player(GameWorld& world, std::string_view player, std::string_view island_name,
                                         std::span<const ColonistSetup> colonists);

// One entry per definition with a buildable (plantable) section, in registry map order.
std::vector<BuildableInfo> get_buildables(const GameWorld& world);
std::vector<PlantableInfo> get_plantables(const GameWorld& world);
// The recipes whose workshops list names the entity's workshop type, in recipe-list order.
Result<std::vector<RecipeInfo>> get_recipes(const GameWorld& world, std::string_view workshop_id);

Result<Done> add_faction_goal(GameWorld& world, std::string_view player, std::string_view goal_id,
                                 std::string_view area);
std::vector<FactionGoal> list_faction_goals(GameWorld& world, std::string_view player);
Result<Done> remove_faction_goal(GameWorld& world, std::string_view player, std::string_view goal_id,
                                    std::string_view area);

// Spawns the debug creature on the cell unless it blocks.
void debug_spawn_goblin(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y);
// The id of the island map founded for `owner`: "map_{owner}".
std::string player_map(std::string_view owner);

// The refusal of more colonists than fit on a new island's colonists' row (kMaxColonists):
// "Too many colonists (at most 18)".
std::string too_many_colonists_text();

// How many computer factions the world holds at most, and the refusal past it:
// "Too many factions (at most 256)".
inline constexpr std::size_t kMaxComputerFactions = 256;
std::string too_many_factions_text();

// A computer faction "{id}" with the default goals and an island "{id} Camp" of its own.
Result<std::string> debug_spawn_faction(GameWorld& world, std::string_view faction_id,
                                           std::uint32_t colonist_count);
std::vector<FactionGoal> default_debug_faction_goals(std::string_view area);

}  // namespace ormela::colony
