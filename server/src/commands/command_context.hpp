#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/area_views.hpp"
#include "commands/save_file.hpp"
#include "messages.hpp"
#include "network/connection_manager.hpp"
#include "world/game_world.hpp"

namespace ormela::server::metrics {
class Metrics;
}

namespace ormela::server::commands {

class SaveKeeper;

// The answer to commands that need a player name on a connection that never sent Connect.
inline constexpr std::string_view kNotConnected = "Not connected";

// What one message's handling works with: the connection it came from, the player name stored
// for that connection when the handling began, the world, the connections and the server's
// performance figures.
struct CommandContext {
  std::uint64_t conn_id = 0;
  std::optional<std::string> player;
  world::GameWorld& world;
  network::ConnectionManager& connections;
  metrics::Metrics& metrics;
  // Where `SaveGame` writes; the server's own save folder, calls and clock by default.
  const SaveSettings& saves;
  // The views built so far in this tick, shared by every request for an area; none: each request
  // builds its own.
  AreaViews* area_views = nullptr;
  // The game loop's saves over time; none: a save is written at once, as if it were the first.
  SaveKeeper* save_keeper = nullptr;

  // The player the command acts as: the stored name, or the empty name before Connect.
  const std::string& player_or_empty() const;
  void reply(ServerMessage message) const { connections.send_to(conn_id, std::move(message)); }
  void refuse(std::string text) const { reply(server_msg::Error{std::move(text)}); }
};

}  // namespace ormela::server::commands
