#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "network/out_sink.hpp"

namespace ormela::net {

// What a connection task tells the game loop, in this order for one connection: Register once
// after its handshake, one Message per decoded client message, Unregister once at its end.
template <class Inbound, class Outbound>
struct ConnectionCommand {
  struct Register {
    std::uint64_t conn_id = 0;
    std::shared_ptr<OutSink<Outbound>> outgoing;
  };
  struct Unregister {
    std::uint64_t conn_id = 0;
  };
  struct Message {
    Inbound message;
    std::uint64_t conn_id = 0;
  };
  using Variant = std::variant<Register, Unregister, Message>;
};

}  // namespace ormela::net
