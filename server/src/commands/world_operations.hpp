#pragma once

// The world operations that the connection and view commands call, reached through this one place
// with the outcomes the commands answer with.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client_messages.hpp"
#include "serialized_entity.hpp"
#include "world/game_world.hpp"

namespace ormela::server::commands {

// A world operation's refusal, with the text the client receives.
struct Refusal {
  std::string text;
};

// The player's home area: the area of the first positioned entity the player owns; none when the
// player owns no positioned entity.
std::optional<std::string> find_home_area(const world::GameWorld& world, const std::string& player);

// The client view of every entity positioned in the area.
std::vector<SerializedEntity> serialize_area_entities(world::GameWorld& world, const std::string& area_id);

// Founds the player's island; the new area id, or the operation's refusal.
std::variant<std::string, Refusal> initialize_player(world::GameWorld& world, const std::string& player,
                                                     const std::string& island_name,
                                                     const std::vector<ColonistSetup>& colonists);

// Makes sure the player's faction exists (its id and display name are the player name).
void ensure_player_faction(world::GameWorld& world, const std::string& player);

}  // namespace ormela::server::commands
