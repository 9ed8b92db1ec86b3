/*
 * Adapts the free functions for client messages to the static interface of a codec: bytes become a
 * message or an error text, and a message can be printed, measured and classed.
 */
#include "network/wire_codec.hpp"

#include "client_message_memory.hpp"

#include <string_view>
#include <variant>

namespace ormela::server::network {

std::optional<ClientMessage> WireCodec::decode(std::span<const std::uint8_t> bytes, std::string& error) {
  DecodeResult result =
      decode_client_message(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (auto* failure = std::get_if<DecodeError>(&result)) {
    error = failure->text();
    return std::nullopt;
  }
  return std::move(std::get<ClientMessage>(result));
}

// The `ormela::` qualifier is needed here and below: the bare name would find this member itself
// and recurse.
std::string WireCodec::debug_text(const ClientMessage& message) { return ormela::debug_text(message); }

std::size_t WireCodec::heap_bytes(const ClientMessage& message) { return ormela::heap_bytes(message); }

std::size_t WireCodec::decoded_bytes_bound(std::size_t frame_bytes) { return ormela::decoded_bytes_bound(frame_bytes); }

RequestClass WireCodec::request_class(const ClientMessage& message) {
  return RequestClass{request_work(message), std::holds_alternative<client::SaveGame>(message)};
}

}  // namespace ormela::server::network
