#pragma once

#include <string>

#include "utils/chacha_rng.hpp"

namespace ormela {

// A fresh entity id: 16 bytes drawn from the generator, written in order as 32 lower-case
// hexadecimal digits grouped 8-4-4-4-12 and joined by hyphens (no version or variant bits).
std::string random_entity_id(ChaChaRng& rng);

}  // namespace ormela
