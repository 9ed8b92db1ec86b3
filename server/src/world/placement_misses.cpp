/*
 * Holds the failed searches of a single map version at a time: record() empties the store when the
 * version differs and adopts the new one, while known() only reads and answers no for a version it
 * does not hold.
 */
#include "world/placement_misses.hpp"

#include <algorithm>

namespace ormela::world {

bool PlacementMisses::same(const Miss& miss, const Search& search) {
  // The lists are compared in order, so the same rectangles listed in another order count as a
  // different search.
  return miss.width == search.width && miss.height == search.height && miss.bounding == search.bounding &&
         std::equal(miss.excluded.begin(), miss.excluded.end(), search.excluded.begin(), search.excluded.end()) &&
         std::equal(miss.openings.begin(), miss.openings.end(), search.openings.begin(), search.openings.end());
}

bool PlacementMisses::known(std::uint64_t map_version, const Search& search) const {
  if (map_version != version_) return false;
  return std::any_of(misses_.begin(), misses_.end(), [&](const Miss& miss) { return same(miss, search); });
}

void PlacementMisses::record(std::uint64_t map_version, const Search& search) {
  if (map_version != version_) {
    misses_.clear();
    version_ = map_version;
  }
  // Asked only after version_ is brought up to date; a repeat returns here and so pushes out no
  // older miss.
  if (known(map_version, search)) return;
  if (misses_.size() >= kMaxKept) misses_.erase(misses_.begin());
  misses_.push_back(Miss{search.width, search.height, {search.excluded.begin(), search.excluded.end()}, search.bounding,
                         {search.openings.begin(), search.openings.end()}});
}

}  // namespace ormela::world
