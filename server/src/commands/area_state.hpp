#pragma once

#include <string>

#include "commands/command_context.hpp"

namespace ormela::server::commands {

// The full view of one area for the client: its map and every entity in it.
server_msg::AreaState build_area_state(CommandContext& ctx, const std::string& area_id, const world::Carte& map);

}  // namespace ormela::server::commands
