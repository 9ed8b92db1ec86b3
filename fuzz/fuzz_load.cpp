// libFuzzer target: the whole load, from text to a world with its references linked and its
// derived state rebuilt. Any byte string must load or be refused with an error text, never crash,
// hang, leak or hit undefined behaviour; a world that loaded must save to a text that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "load_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ormela::world::persistence::load_check::loads_and_saves_again(text)) std::abort();
  return 0;
}
