#include "faction/placement.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "world/game_world.hpp"

namespace ormela::faction {

using world::Rect;

namespace {

using world::Entity;

// Every fit test of one search works on the same area; the bounds are read once per search.
// The area's map and marks are looked up once per search, not once per cell.
struct FitTest {
  world::AreaBlocking blocking;
  MapBounds bounds;
  const std::optional<Rect>& bounding;
  const std::vector<Rect>& excluded;

  bool operator()(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
    if (x < 0 || y < 0 || x + w > bounds.width || y + h > bounds.height) return false;
    if (w <= 0 || h <= 0) return true;
    // Inside the map, so every cell fits in 32 bits.
    for (std::int64_t cy = y; cy < y + h; ++cy) {
      for (std::int64_t cx = x; cx < x + w; ++cx) {
        const auto px = static_cast<std::int32_t>(cx);
        const auto py = static_cast<std::int32_t>(cy);
        if (blocking.blocks(px, py)) return false;
        if (world::tile_in_any_rect(px, py, excluded)) return false;
        if (bounding && !world::point_in_rect(px, py, *bounding)) return false;
      }
    }
    return true;
  }
};

// The top-left cells from which every opening (an offset from that cell) lies on a map of
// `bounds`: x from `x_first` to `x_last`, y likewise; any cell when there is none. Worked out once
// per search.
struct OpeningRoom {
  std::int64_t x_first = std::numeric_limits<std::int64_t>::min();
  std::int64_t x_last = std::numeric_limits<std::int64_t>::max();
  std::int64_t y_first = std::numeric_limits<std::int64_t>::min();
  std::int64_t y_last = std::numeric_limits<std::int64_t>::max();

  OpeningRoom(const MapBounds& bounds, std::span<const I32Pair> openings) {
    for (const auto& [dx, dy] : openings) {
      x_first = std::max<std::int64_t>(x_first, -std::int64_t{dx});
      x_last = std::min<std::int64_t>(x_last, bounds.width - 1 - dx);
      y_first = std::max<std::int64_t>(y_first, -std::int64_t{dy});
      y_last = std::min<std::int64_t>(y_last, bounds.height - 1 - dy);
    }
  }
  bool holds(std::int64_t x, std::int64_t y) const { return x >= x_first && x <= x_last && y >= y_first && y <= y_last; }
};

// The fit test of a building with openings: no walk could end on an opening off the map, so the
// building could never be entered or used there. A search without openings uses FitTest alone,
// whose test of a position stays as small as it is.
struct OpeningFitTest {
  const FitTest& fits;
  OpeningRoom room;

  bool operator()(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
    return room.holds(x, y) && fits(x, y, w, h);
  }
};

// The first fitting position of the rings around the anchor, distance 0 up to `last_ring`.
template <class Fits>
std::optional<std::pair<std::int64_t, std::int64_t>> search_rings(const Fits& fits, std::int64_t ax,
                                                                  std::int64_t ay, std::int64_t w, std::int64_t h,
                                                                  std::int64_t last_ring) {
  for (std::int64_t d = 0; d <= last_ring; ++d) {
    // Top row, left to right.
    for (std::int64_t cx = ax - d; cx <= ax + d; ++cx) {
      if (fits(cx, ay - d, w, h)) return std::pair{cx, ay - d};
    }
    if (d == 0) continue;
    // Middle rows: the left cell, then the right cell.
    for (std::int64_t cy = ay - d + 1; cy <= ay + d - 1; ++cy) {
      if (fits(ax - d, cy, w, h)) return std::pair{ax - d, cy};
      if (fits(ax + d, cy, w, h)) return std::pair{ax + d, cy};
    }
    // Bottom row, left to right.
    for (std::int64_t cx = ax - d; cx <= ax + d; ++cx) {
      if (fits(cx, ay + d, w, h)) return std::pair{cx, ay + d};
    }
  }
  return std::nullopt;
}

// The anchor coordinate kept inside 0 .. max(map size - rect size, 0).
std::int64_t clamp_to_map(std::int64_t anchor, std::int64_t map_size, std::int64_t rect_size) {
  if (anchor < 0) return 0;
  return std::min(anchor, std::max<std::int64_t>(map_size - rect_size, 0));
}

// Whether every position a w x h rectangle could take on the map lies within `last_ring` of the
// anchor (the rings then tried them all).
bool rings_reach_every_position(std::int64_t ax, std::int64_t ay, const MapBounds& bounds, std::int64_t w,
                                std::int64_t h, std::int64_t last_ring) {
  const std::int64_t last_x = bounds.width - w;
  const std::int64_t last_y = bounds.height - h;
  if (last_x < 0 || last_y < 0) return true;  // no position at all
  const std::int64_t far_x = std::max(std::abs(ax), std::abs(ax - last_x));
  const std::int64_t far_y = std::max(std::abs(ay), std::abs(ay - last_y));
  return far_x <= last_ring && far_y <= last_ring;
}

}  // namespace

MapBounds map_bounds(const world::GameWorld& world, std::string_view area) {
  const world::Carte* map = world.cartographer.get_map(area);
  if (map == nullptr) return MapBounds{kDefaultMapWidth, kDefaultMapHeight};
  return MapBounds{map->width, map->height};
}

bool rect_fits_placement(const world::GameWorld& world, std::string_view area, std::int64_t x, std::int64_t y,
                         std::int64_t w, std::int64_t h, const std::optional<Rect>& bounding,
                         const std::vector<Rect>& excluded, std::span<const I32Pair> openings) {
  const FitTest fits{world.cartographer.blocking_in(area), map_bounds(world, area), bounding, excluded};
  return OpeningFitTest{fits, OpeningRoom(fits.bounds, openings)}(x, y, w, h);
}

bool rect_fits_placement(const world::GameWorld& world, std::string_view area, const Rect& rect,
                         const std::optional<Rect>& bounding, const std::vector<Rect>& excluded,
                         std::span<const I32Pair> openings) {
  const auto& [x, y, w, h] = rect;
  return rect_fits_placement(world, area, x, y, w, h, bounding, excluded, openings);
}

namespace {

// find_clear_rect's search of the map with the fit test `fits` (FitTest, or OpeningFitTest for a
// building with openings).
template <class Fits>
Rect search_map(const world::GameWorld& world, std::string_view area, const MapBounds& bounds,
                std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t w, std::uint32_t h,
                const world::PlacementMisses::Search& search, const Fits& fits) {
  const std::int64_t mw = bounds.width;
  const std::int64_t mh = bounds.height;
  const std::int64_t rw = w;
  const std::int64_t rh = h;
  // Both clamped values lie between 0 and the anchor, so they fit in 32 bits.
  const Rect fallback{static_cast<std::int32_t>(clamp_to_map(anchor_x, mw, rw)),
                      static_cast<std::int32_t>(clamp_to_map(anchor_y, mh, rh)), w, h};
  // A search that found no place on this version of the map finds none again, from any anchor.
  const world::AreaCells* cells = world.cartographer.area_cells(area);
  if (cells != nullptr && cells->placement_misses.known(cells->map_version, search)) return fallback;
  // A fitting position lies inside the map, so its coordinates fit in 32 bits.
  auto found = [&](std::int64_t x, std::int64_t y) {
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), w, h};
  };

  const std::int64_t last_ring = std::max(mw, mh);
  if (const auto at = search_rings(fits, anchor_x, anchor_y, rw, rh, last_ring)) {
    return found(at->first, at->second);
  }
  // The rings cover the whole map from an anchor on it; this reaches the map from one far off it.
  const bool scan_whole_map = mw - rw > 0 && mh - rh > 0;
  if (scan_whole_map) {
    for (std::int64_t cy = 0; cy <= mh - rh; ++cy) {
      for (std::int64_t cx = 0; cx <= mw - rw; ++cx) {
        if (fits(cx, cy, rw, rh)) return found(cx, cy);
      }
    }
  }
  // Only a search that tried every position of the map is known to have no answer.
  if (cells != nullptr && (scan_whole_map || rings_reach_every_position(anchor_x, anchor_y, bounds, rw, rh,
                                                                        last_ring))) {
    cells->placement_misses.record(cells->map_version, search);
  }
  return fallback;
}

}  // namespace

Rect find_clear_rect(const world::GameWorld& world, std::string_view area, std::int32_t anchor_x,
                     std::int32_t anchor_y, std::uint32_t w, std::uint32_t h, const std::vector<Rect>& excluded,
                     const std::optional<Rect>& bounding, std::span<const I32Pair> openings) {
  const FitTest fits{world.cartographer.blocking_in(area), map_bounds(world, area), bounding, excluded};
  const world::PlacementMisses::Search search{w, h, excluded, bounding, openings};
  if (openings.empty()) return search_map(world, area, fits.bounds, anchor_x, anchor_y, w, h, search, fits);
  const OpeningFitTest opening_fits{fits, OpeningRoom(fits.bounds, openings)};
  return search_map(world, area, fits.bounds, anchor_x, anchor_y, w, h, search, opening_fits);
}

std::optional<std::pair<std::string, Rect>> faction_owned_zone(const world::GameWorld& world,
                                                               std::string_view owner_id, std::string_view area,
                                                               ZoneType zone_type) {
  // The area's zones come in store order: the first that fits.
  for (const Entity e : world.candidates().in_area(world::CandidateClass::Zone, area)) {
    const Zone* zone = world.ecs.get<Zone>(e);
    if (zone == nullptr || zone->zone_type != zone_type) continue;
    const Owner* owner = world.ecs.get<Owner>(e);
    if (owner == nullptr || owner->id != owner_id) continue;
    const std::optional<std::string_view> id = world.ids().find(e);
    if (!id) continue;
    const Position& pos = *world.ecs.get<Position>(e);
    return std::pair{std::string(*id), Rect{pos.x, pos.y, zone->width, zone->height}};
  }
  return std::nullopt;
}

}  // namespace ormela::faction
