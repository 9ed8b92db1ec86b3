#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client_message_decoder.hpp"
#include "client_messages.hpp"
#include "messages.hpp"
#include "network/command_queue.hpp"
#include "network/connection_command.hpp"
#include "network/connection_manager.hpp"
#include "network/server_message_codec.hpp"

namespace ormela::server::network {

// The game's protocol on the connection tasks: one MessagePack client message per binary
// message in, one server message per binary message out (encoded as the connection manager does).
struct WireCodec : ServerMessageCodec {
  using Inbound = ClientMessage;

  static std::optional<ClientMessage> decode(std::span<const std::uint8_t> bytes, std::string& error);
  static std::string debug_text(const ClientMessage& message);
  static std::size_t heap_bytes(const ClientMessage& message);
  static std::size_t decoded_bytes_bound(std::size_t frame_bytes);
  // Its work as the message's schema gives it; a save may hold its requester's later requests.
  static RequestClass request_class(const ClientMessage& message);
};

using GameCommand = CommandOf<WireCodec>;
using GameCommands = ConnectionCommand<ClientMessage, ServerMessage>;
using GameCommandQueue = CommandQueueOf<WireCodec>;

}  // namespace ormela::server::network
