/*
 * Keeps the stockpile rectangles of each area and raises two counters together for every counted
 * change, the area's own and the overall one.
 */
#include "world/stockpile_watch.hpp"

#include <algorithm>

namespace ormela::world {

StockpileWatch::Area& StockpileWatch::area_at(AreaId area) {
  const auto i = static_cast<std::size_t>(area);
  if (i >= areas_.size()) areas_.resize(i + 1);
  return areas_[i];
}

void StockpileWatch::count(Area& area) {
  ++area.version;
  ++changes_;
}

// Returns at the first match, so overlapping stockpiles count one change once. Left 3 and width 2
// give right 5: columns 3 and 4 match.
void StockpileWatch::count_if_covered(Area& area, std::int32_t x, std::int32_t y) {
  for (const Stockpile& s : area.stockpiles) {
    if (s.left <= x && x < s.right && s.top <= y && y < s.bottom) {
      count(area);
      return;
    }
  }
}

void StockpileWatch::zone_placed(AreaId area, Entity zone, std::int32_t x, std::int32_t y, const Zone& shape) {
  Area& a = area_at(area);
  // Far edges are summed in 64 bits, so a zone near the coordinate limit cannot overflow.
  a.stockpiles.push_back(Stockpile{zone, x, y, std::int64_t{x} + shape.width, std::int64_t{y} + shape.height});
  count(a);
}

void StockpileWatch::zone_removed(AreaId area, Entity zone) {
  Area& a = area_at(area);
  std::erase_if(a.stockpiles, [zone](const Stockpile& s) { return s.zone == zone; });
  count(a);
}

std::uint64_t StockpileWatch::version(AreaId area) const {
  const auto i = static_cast<std::size_t>(area);
  return i < areas_.size() ? areas_[i].version : 0;
}

}  // namespace ormela::world
