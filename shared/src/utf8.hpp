#pragma once

#include <cstddef>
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

// Returns `bytes` with each maximal invalid subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ormela
