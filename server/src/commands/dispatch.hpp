#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "client_messages.hpp"
#include "commands/save_file.hpp"
#include "network/wire_codec.hpp"
#include "world/game_world.hpp"

namespace ormela::server::commands {

// Applies one client message from one connection to the world and answers through the
// connection manager. Runs on the game loop only.
void process_message(std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                     net::ConnectionManager& connections, const SaveSettings& saves = SaveSettings{});

}  // namespace ormela::server::commands
