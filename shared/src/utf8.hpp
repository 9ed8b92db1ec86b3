#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ormela {

// Where and how a byte string fails to be UTF-8.
struct Utf8Error {
  // Number of bytes before the first invalid sequence (they are valid UTF-8).
  std::size_t valid_up_to = 0;
  // Length (1 to 3) of the maximal invalid subpart at `valid_up_to`, or none when the input
  // ends inside a sequence that was valid so far.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of {} bytes from index {}" or
  // "incomplete utf-8 byte sequence from index {}".
  std::string text() const;

  bool operator==(const Utf8Error&) const = default;
};

// Checks `bytes` for well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
std::optional<Utf8Error> validate_utf8(std::string_view bytes);

// True when every byte is ASCII (and so the bytes are UTF-8). Inline and without a branch per
// word: nearly every string a client sends is ASCII, and this settles it before validate_utf8.
inline bool is_ascii(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t seen = 0;
  if (n >= sizeof(std::uint64_t)) {
    // Whole words, then the last word again (it may overlap the ones before).
    for (std::size_t i = 0; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      seen |= word;
    }
    std::uint64_t last;
    std::memcpy(&last, p + n - sizeof last, sizeof last);
    return ((seen | last) & kHighBits) == 0;
  }
  if (n >= sizeof(std::uint32_t)) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - sizeof last, sizeof last);
    return ((first | last) & 0x80808080U) == 0;
  }
  for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
  return (seen & 0x80U) == 0;
}

// Returns `bytes` with each maximal invalid subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ormela
