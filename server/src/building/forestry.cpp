/*
 * Counts what an owner has growing in a forestry plot and plants more until a wanted total is
 * reached. Sowing first takes the plot's occupancy, then walks the rows and columns that lie on
 * the map, skips corridors and unsuitable cells, and creates plantings one at a time. The capacity
 * formula and the corridor test share the same two constants, so both describe one pattern.
 * Nothing is kept between calls: plants and plantings are read from the world each time.
 */
#include "building/forestry.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "world/candidate_index.hpp"
#include "world/faction_ownership.hpp"
#include "orders/actions.hpp"
#include "orders/placement_bounds.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::building {

using world::AreaBlocking;
using world::Carte;
using world::pack_cell;

namespace {

constexpr std::int64_t kCorridorPeriod = 3;
// Also serves as the number of plantable indices per period, which holds only while the corridor
// is the last index of its period.
constexpr std::int64_t kCorridorIndex = 2;  // the index within each period that is a corridor

// How many of the indices 0..n-1 are not corridors.
std::int64_t plantable_indices(std::int64_t n) {
  if (n <= 0) return 0;
  // Whole periods give two each, and the rest adds at most two: for n = 7 that is 2 * 2 + min(1,
  // 2) = 5, the indices 0, 1, 3, 4 and 6.
  return n / kCorridorPeriod * kCorridorIndex + std::min(n % kCorridorPeriod, kCorridorIndex);
}

}  // namespace

// Expects an index of 0 or more: the remainder of a negative one is never 2, so it would not count
// as a corridor.
bool is_corridor_tile(std::int64_t index) { return index % kCorridorPeriod == kCorridorIndex; }

std::uint32_t corridor_capacity(std::int64_t w, std::int64_t h) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const auto rows = static_cast<std::uint64_t>(plantable_indices(h));
  const auto cols = static_cast<std::uint64_t>(plantable_indices(w));
  if (rows == 0 || cols == 0) return 0;
  // Dividing instead of multiplying keeps the test itself from overflowing 64 bits; cols is not
  // zero here. A 7 x 5 plot has 5 columns and 4 rows to plant, so 20 cells.
  if (rows > kMax / cols) return static_cast<std::uint32_t>(kMax);
  return static_cast<std::uint32_t>(std::min(rows * cols, kMax));
}

PlotOccupancy forestry_plot_occupancy(const GameWorld& world, std::string_view owner_id, std::string_view area,
                                      const PlotRect& plot) {
  const auto& [plot_x, plot_y, plot_w, plot_h] = plot;
  if (plot_w == 0 || plot_h == 0) return {};
  // The last column and row are inclusive and computed in 64 bits, so a plot near the 32-bit limit
  // does not wrap. A zero width or height has already returned, as it would put the edge before
  // the start.
  const std::int64_t right = std::int64_t{plot_x} + plot_w - 1;
  const std::int64_t bottom = std::int64_t{plot_y} + plot_h - 1;
  PlotOccupancy out;
  // The count is per entity and the set per cell, so two plants on one cell count twice but take
  // up one cell.
  const auto count = [&](Entity e, const Position& pos) {
    if (!owned_by(world, e, owner_id)) return;
    out.cells.insert(pack_cell(pos.x, pos.y));
    if (out.count < std::numeric_limits<std::uint32_t>::max()) ++out.count;
  };
  // The area's growing plants and plantings (the candidate index lists them) are read when they
  // are fewer than the plot's cells, else the entities on the plot's cells.
  const std::optional<std::uint32_t> listed = world.candidates().area_number(area);
  if (!listed) return out;
  const std::span<const Entity> plants = world.candidates().in_numbered_area(world::CandidateClass::PlotPlant, *listed);
  // Both branches must accept the same entities. This one relies on the index for area and kind
  // and tests the rectangle itself; the other gets area and rectangle from the query and tests the
  // kind.
  if (plants.size() <= std::uint64_t{plot_w} * plot_h) {
    for (const Entity e : plants) {
      const Position* pos = world.ecs.get<Position>(e);
      if (pos == nullptr || pos->x < plot_x || pos->x > right || pos->y < plot_y || pos->y > bottom) continue;
      count(e, *pos);
    }
    return out;
  }
  for (const Entity e : world.entities_in_rect(area, plot_x, plot_y, right, bottom)) {
    const Position* pos = world.ecs.get<Position>(e);
    if (pos == nullptr) continue;
    if (!world.ecs.has<Growable>(e) && !world.ecs.has<BeingPlanted>(e)) continue;
    count(e, *pos);
  }
  return out;
}

SowResult sow_forestry_trees(GameWorld& world, Entity faction, std::string_view owner_id, std::string_view area,
                             const PlotRect& plot, std::string_view plant_def, std::uint32_t max_count,
                             const std::vector<PlotRect>& excluded, const std::optional<PlotRect>& bounding) {
  return sow_forestry_trees(world, faction, owner_id, area, plot, plant_def, max_count,
                            world::area_cover(world, area, excluded), bounding);
}

SowResult sow_forestry_trees(GameWorld& world, Entity faction, std::string_view owner_id, std::string_view area,
                             const PlotRect& plot, std::string_view plant_def, std::uint32_t max_count,
                             const world::FirstCover& excluded, const std::optional<PlotRect>& bounding) {
  PlotOccupancy occupancy = forestry_plot_occupancy(world, owner_id, area, plot);
  SowResult result{occupancy.count, 0};
  // Plants standing on corridor cells are part of this count too, so they use up max_count like
  // the others.
  if (result.occupied >= max_count) return result;
  const auto& [plot_x, plot_y, plot_w, plot_h] = plot;
  if (plot_w == 0 || plot_h == 0) return result;

  // Cells outside the map block, so only the rows and columns of the plot that lie on the map can
  // take a planting. Indices stay relative to the plot, so the corridor pattern is unchanged.
  const AreaBlocking blocking = world.cartographer.blocking_in(area);
  const Carte* map = blocking.map();
  if (map == nullptr) return result;
  // The owner's bound on open sites is counted once for the whole plot, not once per planting.
  std::size_t room_for_sites = orders::sites_left(world, owner_id);
  const std::int64_t x0 = plot_x;
  const std::int64_t y0 = plot_y;
  // A plot starting at y = -4 begins with row 4, which is map row 0 and still the second row of
  // its block. When the plot misses the map, the end is not above the start and the loop does not
  // run.
  const std::int64_t first_row = std::max<std::int64_t>(0, -y0);
  const std::int64_t end_row = std::min<std::int64_t>(plot_h, std::int64_t{map->height} - y0);
  const std::int64_t first_col = std::max<std::int64_t>(0, -x0);
  const std::int64_t end_col = std::min<std::int64_t>(plot_w, std::int64_t{map->width} - x0);

  for (std::int64_t r = first_row; r < end_row; ++r) {
    if (is_corridor_tile(r)) continue;
    const auto cy = static_cast<std::int32_t>(y0 + r);
    for (std::int64_t c = first_col; c < end_col; ++c) {
      if (is_corridor_tile(c)) continue;
      const auto cx = static_cast<std::int32_t>(x0 + c);
      if (excluded.first_at(cx, cy)) continue;
      if (occupancy.cells.contains(pack_cell(cx, cy))) continue;
      if (blocking.blocks(cx, cy)) continue;
      if (bounding && !world::point_in_rect(cx, cy, *bounding)) continue;
      // Tested only once a cell has passed the other checks, and lowered only after a successful
      // planting, so refused cells use up no room.
      if (room_for_sites == 0) return result;
      if (!orders::create_planting_in_checked_batch(world, faction, area, plant_def, cx, cy).ok()) continue;
      --room_for_sites;
      occupancy.cells.insert(pack_cell(cx, cy));
      ++result.planted;
      ++result.occupied;
      if (result.occupied >= max_count) return result;
    }
  }
  return result;
}

}  // namespace ormela::building
