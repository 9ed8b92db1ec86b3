#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "client_messages.hpp"
#include "commands/area_views.hpp"
#include "commands/save_file.hpp"
#include "network/connection_manager.hpp"
#include "world/game_world.hpp"

namespace ormela::server::metrics {
class Metrics;
}

namespace ormela::server::commands {

class SaveKeeper;

// Applies one client message from one connection to the world and answers through the
// connection manager. Runs on the game loop only. Area views come from `area_views` when given
// (shared by every request for an area in one tick), otherwise each is built for its request.
// Saves go through `save_keeper` when given (see save_keeper.hpp), otherwise each is written
// before the call returns.
void process_message(std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                     network::ConnectionManager& connections, metrics::Metrics& metrics,
                     const SaveSettings& saves = SaveSettings{}, AreaViews* area_views = nullptr,
                     SaveKeeper* save_keeper = nullptr);

}  // namespace ormela::server::commands
