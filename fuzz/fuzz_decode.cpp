// libFuzzer target: any byte string given to the client message decoder must give a message or a
// decode error, never a crash, a hang, undefined behaviour or a leak. A decoded message must also
// write its debug text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "client_message_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const ormela::DecodeResult result = ormela::decode_client_message(payload);
  if (const auto* message = std::get_if<ormela::ClientMessage>(&result)) {
    (void)ormela::debug_text(*message);
  } else {
    (void)std::get<ormela::DecodeError>(result).text();
  }
  return 0;
}
