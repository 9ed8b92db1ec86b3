#pragma once

#include <cstddef>

namespace ormela::utils {

// The processors the calling thread may run on (its affinity mask, which a thread inherits from the
// one that started it and `taskset` sets for a whole process), at least 1. Threads beyond these only
// take turns on the same processors, so every pool of threads is sized from this count rather than
// from the processors the machine has. When the mask cannot be read, the machine's count.
std::size_t allowed_processors();

}  // namespace ormela::utils
