/*
 * Writes random bytes as entity ids and cuts short forms from ids; both cutting functions return
 * views into the caller's text, which must outlive them.
 */
#include "utils/ids.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ormela::utils {

std::string random_entity_id(ChaChaRng& rng) {
  constexpr std::size_t kIdBytes = 16;
  constexpr std::size_t kIdLength = 36;
  constexpr char kHex[] = "0123456789abcdef";
  // Group boundaries of 8-4-4-4-12 digits, as byte offsets.
  constexpr std::array<std::size_t, 4> kHyphenBefore = {4, 6, 8, 10};
  std::array<std::uint8_t, kIdBytes> bytes{};
  rng.fill_bytes(bytes);
  std::string out;
  out.reserve(kIdLength);
  for (std::size_t i = 0; i < kIdBytes; ++i) {
    // Hyphens thus follow 8, 12, 16 and 20 digits, two digits to a byte.
    if (std::find(kHyphenBefore.begin(), kHyphenBefore.end(), i) != kHyphenBefore.end()) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

std::string_view entity_id_short_suffix(std::string_view id) { return id.substr(0, id.find('-')); }

std::string_view logged_id_prefix(std::string_view id) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if ((static_cast<unsigned char>(id[i]) & 0xc0) == 0x80) continue;  // a continuation byte
    // The cut waits for the first byte of the ninth character, so the continuation bytes of the
    // eighth stay in.
    if (chars == kLoggedIdChars) return id.substr(0, i);
    ++chars;
  }
  return id;
}

}  // namespace ormela::utils
