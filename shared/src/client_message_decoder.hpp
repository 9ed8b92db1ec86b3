#pragma once

#include <string_view>
#include <variant>

#include "client_messages.hpp"
#include "decode_error.hpp"

namespace ormela {

// A decoded client message, or why the frame was refused.
using DecodeResult = std::variant<ClientMessage, DecodeError>;

// Decodes the payload of one binary WebSocket frame: one MessagePack value holding a client
// message (bytes after it are ignored). Accepts a variant as a one-entry map from its name or
// index to its body, or a unit variant as its bare name or index; bodies as arrays, maps keyed by
// field name or position, or bin values. Pure: no state is kept between calls.
DecodeResult decode_client_message(std::string_view payload);

}  // namespace ormela
