/*
 * Turns one server message into bytes: success moves the buffer out and leaves `error` untouched,
 * failure puts its text there and returns no bytes.
 */
#include "network/server_message_codec.hpp"

#include <string_view>
#include <variant>

namespace ormela::server::network {

std::optional<std::vector<std::uint8_t>> ServerMessageCodec::encode(const ServerMessage& message, std::string& error) {
  EncodeResult result = encode_server_message(message);
  if (auto* failure = std::get_if<EncodeError>(&result)) {
    error = std::string(failure->text());
    return std::nullopt;
  }
  return std::move(std::get<EncodedMessage>(result));
}

}  // namespace ormela::server::network
