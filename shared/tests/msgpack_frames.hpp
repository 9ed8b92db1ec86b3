#pragma once
// Small builders of MessagePack bytes for tests: frames are written as concatenations of pieces.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ormela::test {

// Raw bytes.
inline std::string raw(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out += static_cast<char>(b);
  return out;
}

// A str value (fixstr or str8) holding `text` as given, UTF-8 or not.
inline std::string str(std::string_view text) {
  std::string out;
  if (text.size() < 32) {
    out += static_cast<char>(0xa0 | text.size());
  } else {
    out += static_cast<char>(0xd9);
    out += static_cast<char>(text.size());
  }
  return out.append(text);
}

// A bin8 value.
inline std::string bin(std::string_view bytes) {
  return raw({0xc4, static_cast<int>(bytes.size())}).append(bytes);
}

inline std::string arr(int n) { return raw({0x90 | n}); }
inline std::string map(int n) { return raw({0x80 | n}); }
inline std::string nil() { return raw({0xc0}); }

// The keyed form of a message: a one-entry map from the variant name to `body`.
inline std::string msg(std::string_view name, const std::string& body) {
  return map(1) + str(name) + body;
}

template <class... Parts>
std::string cat(const Parts&... parts) {
  return (std::string() + ... + std::string(parts));
}

}  // namespace ormela::test
