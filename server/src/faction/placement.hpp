#pragma once

// Where a faction puts what it creates: the free rectangle of a given size nearest to its camp
// anchor, and the faction's existing zone of a type.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/faction_ownership.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::faction {

// The size assumed for an area without a map: that of a generated island.
inline constexpr std::int64_t kDefaultMapWidth = 48;
inline constexpr std::int64_t kDefaultMapHeight = 36;

struct MapBounds {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const MapBounds&, const MapBounds&) = default;
};

// The area's map size, or the default size when the area has no map.
MapBounds map_bounds(const world::GameWorld& world, std::string_view area);

// Whether the w x h rectangle at (x, y) lies inside the map, covers no blocking cell, overlaps no
// excluded rectangle and, when a bounding rectangle is given, lies inside it; and whether each of
// its `openings` (cells a building opens onto, as offsets from (x, y): its door, its portal cell)
// lies inside the map. An empty rectangle fits anywhere inside the map.
bool rect_fits_placement(const world::GameWorld& world, std::string_view area, std::int64_t x, std::int64_t y,
                         std::int64_t w, std::int64_t h, const std::optional<world::Rect>& bounding,
                         const std::vector<world::Rect>& excluded, std::span<const I32Pair> openings = {});
bool rect_fits_placement(const world::GameWorld& world, std::string_view area, const world::Rect& rect,
                         const std::optional<world::Rect>& bounding, const std::vector<world::Rect>& excluded,
                         std::span<const I32Pair> openings = {});

// The w x h rectangle whose top-left cell is nearest to the anchor and fits (with its `openings`,
// as rect_fits_placement reads them): rings of growing
// Chebyshev distance, each walked top row left to right, then the left and right cell of every
// middle row, then the bottom row; then, for an anchor too far off the map for the rings, the
// whole map row by row. When nothing fits, the anchor clamped to the map (which then does not
// fit): the answer always has the asked size.
world::Rect find_clear_rect(const world::GameWorld& world, std::string_view area, std::int32_t anchor_x,
                            std::int32_t anchor_y, std::uint32_t w, std::uint32_t h,
                            const std::vector<world::Rect>& excluded, const std::optional<world::Rect>& bounding,
                            std::span<const I32Pair> openings = {});

// The first zone in store order of this type in the area owned by `owner_id` that has an id: its
// id and its rectangle.
std::optional<std::pair<std::string, world::Rect>> faction_owned_zone(const world::GameWorld& world,
                                                                      std::string_view owner_id,
                                                                      std::string_view area, ZoneType zone_type);

}  // namespace ormela::faction
