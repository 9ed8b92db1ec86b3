/*
 * Passes each operation on to the world and faction functions and keeps no state of its own; only
 * founding an island reshapes the result, turning the world's refusal into the one commands answer
 * with.
 */
#include "commands/world_operations.hpp"

#include "faction/mod.hpp"
#include "colony/init.hpp"
#include "world/queries.hpp"
#include "views/serialize.hpp"

namespace ormela::server::commands {

std::optional<std::string> find_home_area(const world::GameWorld& world, const std::string& player) {
  return world::find_player_area(world, player);
}

std::vector<SerializedEntity> serialize_area_entities(world::GameWorld& world, const std::string& area_id) {
  return world::serialize_entities_in_area(world, area_id);
}

std::variant<std::string, Refusal> initialize_player(world::GameWorld& world, const std::string& player,
                                                     const std::string& island_name,
                                                     const std::vector<ColonistSetup>& colonists) {
  world::OrRefused<std::string> area = world::initialize_player(world, player, island_name, colonists);
  // The pointer is null when an area id was returned, so the line after it can take the string
  // without the variant throwing. Both branches move their text out, as `area` is not used again.
  if (auto* refused = std::get_if<world::Refused>(&area)) return Refusal{std::move(refused->message)};
  return std::move(std::get<std::string>(area));
}

void ensure_player_faction(world::GameWorld& world, const std::string& player) {
  faction::find_or_create_faction(world, player, player);
}

}  // namespace ormela::server::commands
