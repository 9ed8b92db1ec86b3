#pragma once

// How often what lies on the cells of each area's stockpiles has changed: an entity put on such a
// cell or taken off it, one there changed (its stack, its spoil tick: whatever is marked changed)
// or queued for destruction, a stockpile zone placed or removed. The rules that work out where a
// stockpile has room keep their answers while the counts of the areas they read stay the same.
//
// The world reports to it from its doors (placing, marking changed, queuing destruction); nothing
// else writes it. A change off every stockpile counts nothing, so items moving about the rest of
// an island leave the answers standing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "components.hpp"
#include "world/area_ids.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class StockpileWatch {
 public:
  // A stockpile zone (its origin cell, width and height) was placed in the area, or taken out of it.
  void zone_placed(AreaId area, Entity zone, std::int32_t x, std::int32_t y, const Zone& shape);
  void zone_removed(AreaId area, Entity zone);
  // Something on the cell changed: counted when a stockpile of the area covers the cell.
  void cell_changed(AreaId area, std::int32_t x, std::int32_t y) {
    const auto i = static_cast<std::size_t>(area);
    if (i < areas_.size() && !areas_[i].stockpiles.empty()) count_if_covered(areas_[i], x, y);
  }

  // The changes counted in the area so far (0 for an area never reported).
  std::uint64_t version(AreaId area) const;
  // The changes counted in every area together.
  std::uint64_t changes() const { return changes_; }

 private:
  struct Stockpile {
    Entity zone;
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;   // one past the last column
    std::int64_t bottom = 0;  // one past the last row
  };
  struct Area {
    std::vector<Stockpile> stockpiles;
    std::uint64_t version = 0;
  };

  void count(Area& area);
  void count_if_covered(Area& area, std::int32_t x, std::int32_t y);
  Area& area_at(AreaId area);

  std::vector<Area> areas_;  // by AreaId
  std::uint64_t changes_ = 0;
};

}  // namespace ormela::world
