#pragma once

// The placement searches of one area that found no place, remembered for the map version they ran
// on. Whether a rectangle fits somewhere depends only on the map's tiles and marks (which move the
// map version), its size, the rectangles it must keep out of, the one it must stay inside and the
// cells it opens onto, which must lie on the map; so a
// search asked again with all of these unchanged has the same answer, and a search that keeps
// failing (a faction with no room left for its zone) costs a lookup until the map changes.
//
// Kept beside the area's cell marks (AreaCells), so it lives and dies with the area's map and a
// loaded world starts without any.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "components.hpp"

namespace ormela::world {

class PlacementMisses {
 public:
  // One search: the size of the rectangle, the rectangles it may not overlap, the one it must lie
  // inside, if any, and its openings (offsets from its top-left cell that must lie on the map).
  struct Search {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const PlotRect> excluded;
    std::optional<PlotRect> bounding;
    std::span<const I32Pair> openings;
  };

  // How many failed searches one area keeps; past it the oldest is forgotten. A faction asks for a
  // few sizes per area, and the kept ones are compared one by one.
  static constexpr std::size_t kMaxKept = 32;

  // Whether this search found no place on the map at this version.
  bool known(std::uint64_t map_version, const Search& search) const;
  // Remembers that this search found no place on the map at this version; those remembered for an
  // earlier version are forgotten.
  void record(std::uint64_t map_version, const Search& search);
  // How many failed searches are remembered for this version.
  std::size_t size(std::uint64_t map_version) const { return map_version == version_ ? misses_.size() : 0; }

 private:
  struct Miss {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<PlotRect> excluded;
    std::optional<PlotRect> bounding;
    std::vector<I32Pair> openings;
  };
  static bool same(const Miss& miss, const Search& search);

  std::uint64_t version_ = 0;
  std::vector<Miss> misses_;  // oldest first
};

}  // namespace ormela::world
