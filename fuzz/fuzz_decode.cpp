// libFuzzer target: any byte string given to the client message decoder must give a message or a
// decode error, never a crash, a hang, undefined behaviour or a leak. A decoded message must hold
// no more than the bound on what a frame of its size decodes to, write its debug text, and come
// back unchanged when written in the server's own encoding and decoded again (compared as bytes,
// so that NaN qualities compare too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "../shared/tests/client_message_encoding.hpp"
#include "client_message_decoder.hpp"
#include "client_message_memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const ormela::DecodeResult result = ormela::decode_client_message(payload);
  if (const auto* message = std::get_if<ormela::ClientMessage>(&result)) {
    if (sizeof(ormela::ClientMessage) + ormela::heap_bytes(*message) > ormela::decoded_bytes_bound(size)) std::abort();
    (void)ormela::debug_text(*message);
    const std::string encoded = ormela::test::encode_message(*message);
    const ormela::DecodeResult again = ormela::decode_client_message(encoded);
    const auto* decoded = std::get_if<ormela::ClientMessage>(&again);
    if (decoded == nullptr || ormela::test::encode_message(*decoded) != encoded) std::abort();
  } else {
    (void)std::get<ormela::DecodeError>(result).text();
  }
  return 0;
}
