#pragma once

// A rule shared by the world's linearly probed tables (a probe steps one slot at a time and wraps
// round the table's end; a removal moves entries back instead of leaving a tombstone).

#include <cstddef>

namespace ormela::world {

// After slot `gap` was freed, whether the entry met in slot `at` while walking on from the gap, whose
// probe starts at slot `home`, stays where it is: it does when its home lies cyclically after the
// gap and up to `at` (a probe for it starts past the gap and still reaches it); otherwise it must
// move back into the gap.
constexpr bool stays_past_gap(std::size_t gap, std::size_t at, std::size_t home) {
  return gap <= at ? (gap < home && home <= at) : (gap < home || home <= at);
}

}  // namespace ormela::world
