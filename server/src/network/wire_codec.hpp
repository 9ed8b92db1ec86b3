#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client_message_decoder.hpp"
#include "client_messages.hpp"
#include "messages.hpp"
#include "network/connection.hpp"
#include "network/connection_manager.hpp"

namespace ormela::net {

// The game's protocol on the connection tasks: one MessagePack client message per binary
// message in, one server message per binary message out.
struct WireCodec {
  using Inbound = ClientMessage;
  using Outbound = ServerMessage;

  static std::optional<ClientMessage> decode(std::span<const std::uint8_t> bytes, std::string& error);
  static std::optional<std::vector<std::uint8_t>> encode(const ServerMessage& message, std::string& error);
  static std::string debug_text(const ClientMessage& message);
};

using GameCommand = CommandOf<WireCodec>;
using GameCommands = ConnectionCommand<ClientMessage, ServerMessage>;
using GameCommandQueue = CommandQueueOf<WireCodec>;
using ConnectionManager = BasicConnectionManager<WireCodec>;

// One entry per connection that gave a player name, by connection id, each with its rooms in
// ascending byte order.
std::vector<DebugConnectionInfo> debug_connection_list(const ConnectionManager& manager);

}  // namespace ormela::net
