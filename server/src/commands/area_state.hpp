#pragma once

#include <string>

#include "commands/command_context.hpp"

namespace ormela::server::commands {

// The full view of one area for the client: its map and every entity in it.
server_msg::AreaState build_area_state(CommandContext& ctx, const std::string& area_id, const world::Carte& map);

// "Too many subscriptions (at most 64)".
std::string too_many_subscriptions_text();

// Refuses with the text above, and says so, when the connection may not join the area's room
// (it is already in as many rooms as a connection may be).
bool refuse_room_over_limit(CommandContext& ctx, const std::string& area_id);

}  // namespace ormela::server::commands
