#pragma once

// Helpers for byte-exact tests: write expected bytes as hex text and compare as hex text, so a
// failure shows both sides readably.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgpack_writer.hpp"

namespace ormela::testing {

// "93 03 ff" -> bytes; spaces and commas are ignored. A quoted run ("Error") stands for its UTF-8
// bytes, so `81 a5 "Error" 91` reads like the wire layout.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == ',' || c == '\n') {
      ++i;
    } else if (c == '"') {
      const std::size_t end = text.find('"', i + 1);
      for (std::size_t k = i + 1; k < end; ++k) out.push_back(static_cast<std::uint8_t>(text[k]));
      i = end + 1;
    } else {
      out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : " %02x", bytes[i]);
    out += buf;
  }
  return out;
}

// Hex text of what `write(w, value)` produces.
template <class T>
std::string encoded_hex(const T& value) {
  MsgpackWriter w;
  write(w, value);
  return to_hex(w.bytes());
}

inline std::string norm(std::string_view expected) { return to_hex(hex(expected)); }

}  // namespace ormela::testing
