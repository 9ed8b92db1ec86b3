#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ormela::server::commands {

// A map's display name is at most this many characters (Unicode scalar values).
inline constexpr std::size_t kMaxMapNameChars = 30;

// A requested map name made fit to show: control characters (U+0000 to U+001F, U+007F to U+009F)
// removed, runs of white space collapsed to one space and trimmed at both ends, then cut to its
// first 30 characters (the cut may leave a trailing space). Empty when nothing is left. The text
// must be valid UTF-8.
std::string clean_map_name(std::string_view requested);

}  // namespace ormela::server::commands
