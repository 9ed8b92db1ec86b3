#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "msgpack_writer.hpp"

namespace ormela::testing_support {

// The bytes of a client message in its keyed form: a one-entry map from the variant name to an
// array of string fields. Enough for the connection and view requests.
inline std::vector<std::uint8_t> client_frame(std::string_view name, std::initializer_list<std::string_view> fields) {
  MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str(name);
  writer.write_array_header(fields.size());
  for (std::string_view field : fields) writer.write_str(field);
  const auto bytes = writer.bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A unit request (Ping, CheckPlayer, GetDebugWorldMeta...): its bare name.
inline std::vector<std::uint8_t> unit_frame(std::string_view name) {
  MsgpackWriter writer;
  writer.write_str(name);
  const auto bytes = writer.bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// `DebugSpawnFaction` for a faction named `id` of `colonists` colonists.
inline std::vector<std::uint8_t> spawn_faction_frame(std::string_view id, std::uint32_t colonists) {
  MsgpackWriter writer;
  writer.write_map_header(1);
  writer.write_str("DebugSpawnFaction");
  writer.write_array_header(2);
  writer.write_str(id);
  writer.write_uint(colonists);
  const auto bytes = writer.bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// What the server sends for `message`.
inline std::vector<std::uint8_t> server_bytes(const ServerMessage& message) {
  return std::get<EncodedMessage>(encode_server_message(message));
}

inline std::vector<std::uint8_t> error_bytes(std::string text) {
  return server_bytes(server_msg::Error{std::move(text)});
}

}  // namespace ormela::testing_support
