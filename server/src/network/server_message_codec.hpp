#pragma once

// How the server's messages become bytes on the wire: the half of the game's codec that the
// connection manager needs. It stays free of the socket library so that command handlers, which
// send through the connection manager, never see it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages.hpp"

namespace ormela::server::network {

struct ServerMessageCodec {
  using Outbound = ServerMessage;

  // The MessagePack encoding of one server message; none, with `error` set, when it cannot be
  // encoded.
  static std::optional<std::vector<std::uint8_t>> encode(const ServerMessage& message, std::string& error);
};

}  // namespace ormela::server::network
