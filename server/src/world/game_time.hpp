#pragma once

#include <cstdint>

namespace ormela::world {

// Ticks in one in-game hour: the world clock goes out on multiples of it, and food's keeping
// time, given in hours, is counted in it.
inline constexpr std::uint64_t kTicksPerHour = 200;

}  // namespace ormela::world
