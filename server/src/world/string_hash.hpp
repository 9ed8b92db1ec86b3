#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ormela::world {

// Hash for string-keyed containers that may be searched with a string_view (no key copy).
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace ormela::world

#if defined(__GLIBCXX__)
// Hashing a string walks all its bytes, so hash tables should keep each node's hash: erasing a node
// and growing the table then never hash a key again.
template <>
struct std::__is_fast_hash<ormela::world::StringHash> : std::false_type {};
#endif
