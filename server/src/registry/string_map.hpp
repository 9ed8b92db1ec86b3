#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ormela::registry {

// Hash of a string key that also accepts a string_view, so lookups need no temporary string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A map by exact, case-sensitive string id. Its iteration order is unspecified.
template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace ormela::registry
