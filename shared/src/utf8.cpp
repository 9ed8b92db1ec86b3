#include "utf8.hpp"

#include <cstdint>
#include <cstring>

namespace ormela {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// The top bit of each byte of a word: clear in all of them when the eight bytes are ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Examines the sequence that starts at bytes[i]. Returns 0 with `error` set when it is invalid,
// else its length.
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::optional<std::size_t>& error,
                            bool& incomplete) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return 1;
  std::size_t width = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    error = 1;
    return 0;
  }
  const std::size_t left = bytes.size() - i;
  // The second byte has a lead-specific range; later ones are plain continuation bytes.
  if (left < 2) {
    incomplete = true;
    return 0;
  }
  if (at(1) < lo || at(1) > hi) {
    error = 1;
    return 0;
  }
  for (std::size_t k = 2; k < width; ++k) {
    if (left <= k) {
      incomplete = true;
      return 0;
    }
    if (!is_continuation(at(k))) {
      error = k;
      return 0;
    }
  }
  return width;
}

}  // namespace

std::string Utf8Error::text() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> validate_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII runs, eight bytes at a time while whole words remain.
    while (bytes.size() - i >= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & kHighBits) != 0) break;
      i += sizeof word;
    }
    if (i == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::optional<std::size_t> error;
    bool incomplete = false;
    const std::size_t len = sequence_length(bytes, i, error, incomplete);
    if (len == 0) return Utf8Error{i, incomplete ? std::nullopt : error};
    i += len;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::optional<std::size_t> error;
    bool incomplete = false;
    const std::size_t len = sequence_length(bytes, i, error, incomplete);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacementCharacter);
      // An incomplete tail is one maximal subpart: the rest of the input.
      i = incomplete ? bytes.size() : i + *error;
    }
  }
  return out;
}

}  // namespace ormela
