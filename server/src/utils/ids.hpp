#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/chacha_rng.hpp"

namespace ormela::utils {

// A fresh entity id: 16 bytes drawn from the generator, written in order as 32 lower-case
// hexadecimal digits grouped 8-4-4-4-12 and joined by hyphens (no version or variant bits).
std::string random_entity_id(ChaChaRng& rng);

// The id up to, not including, its first "-" (the whole id when it has none); for a generated id
// its first 8 hexadecimal digits.
std::string_view entity_id_short_suffix(std::string_view id);

// Characters of an id that log lines show.
inline constexpr std::size_t kLoggedIdChars = 8;

// The first kLoggedIdChars characters of an id as log lines show it: whole UTF-8 characters, the
// whole id when it is shorter. Not yet made safe for a log line.
std::string_view logged_id_prefix(std::string_view id);

}  // namespace ormela::utils
