#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "network/command_queue.hpp"
#include "network/out_sink.hpp"

namespace ormela::server::network {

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

// The connection tasks are written against a codec that turns the bytes of one binary message into
// an inbound message and an outbound message into bytes:
//   using Inbound = ...; using Outbound = ...;
//   static std::optional<Inbound> decode(std::span<const std::uint8_t> bytes, std::string& error);
//   static std::optional<std::vector<std::uint8_t>> encode(const Outbound& message, std::string& error);
//   static std::string debug_text(const Inbound& message);
//   static std::size_t heap_bytes(const Inbound& message);  // what it holds beyond its own object
//   static std::size_t decoded_bytes_bound(std::size_t frame_bytes);  // the most a frame's message
//                                                                    // holds, its own object included
//   static RequestClass request_class(const Inbound& message);  // its work, and whether it may hold
//                                                              // its connection's later requests
template <class Codec>
using CommandOf = typename ConnectionCommand<typename Codec::Inbound, typename Codec::Outbound>::Variant;

template <class Codec>
using CommandQueueOf = CommandQueue<CommandOf<Codec>>;

}  // namespace ormela::server::network
