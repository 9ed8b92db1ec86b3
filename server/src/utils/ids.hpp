#pragma once

#include <string>
#include <string_view>

#include "utils/chacha_rng.hpp"

namespace ormela {

// A fresh entity id: 16 bytes drawn from the generator, written in order as 32 lower-case
// hexadecimal digits grouped 8-4-4-4-12 and joined by hyphens (no version or variant bits).
std::string random_entity_id(ChaChaRng& rng);

// The id up to, not including, its first "-" (the whole id when it has none); for a generated id
// its first 8 hexadecimal digits.
std::string_view entity_id_short_suffix(std::string_view id);

// The start of an id as log lines show an item: its first 8 characters (whole UTF-8 characters;
// the whole id when shorter). For a generated id its first 8 hexadecimal digits.
std::string_view entity_id_log_prefix(std::string_view id);

}  // namespace ormela
