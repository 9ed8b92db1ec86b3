#include "network/wire_codec.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

namespace ormela::net {

std::optional<ClientMessage> WireCodec::decode(std::span<const std::uint8_t> bytes, std::string& error) {
  DecodeResult result =
      decode_client_message(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (auto* failure = std::get_if<DecodeError>(&result)) {
    error = failure->text();
    return std::nullopt;
  }
  return std::move(std::get<ClientMessage>(result));
}

std::optional<std::vector<std::uint8_t>> WireCodec::encode(const ServerMessage& message, std::string& error) {
  EncodeResult result = encode_server_message(message);
  if (auto* failure = std::get_if<EncodeError>(&result)) {
    error = std::string(failure->text());
    return std::nullopt;
  }
  return std::move(std::get<EncodedMessage>(result));
}

std::string WireCodec::debug_text(const ClientMessage& message) { return ormela::debug_text(message); }

std::vector<DebugConnectionInfo> debug_connection_list(const ConnectionManager& manager) {
  std::vector<DebugConnectionInfo> list;
  list.reserve(manager.players().size());
  for (const auto& [conn_id, name] : manager.players()) {
    list.push_back(DebugConnectionInfo{name, conn_id, manager.subscribed_areas(conn_id)});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const DebugConnectionInfo& a, const DebugConnectionInfo& b) { return a.conn_id < b.conn_id; });
  return list;
}

}  // namespace ormela::net
