#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "components.hpp"

namespace ormela {

// The layout used when a player sends none: `height` rows of `width` floor cells and the door in
// the middle of the bottom row (x = width / 2, y = height - 1; y = 0 when height is 0).
InteriorLayout default_interior_layout(std::uint32_t width, std::uint32_t height);

// Checks that a layout fits a `width` x `height` interior and can be walked: its rows match the
// size, its door sits on the outer ring but not on a corner or a wall, the ring holds no walls and
// every floor cell can be reached from the door. Returns the text of the first rule broken, or
// nothing when the layout is good.
std::optional<std::string> validate_interior_layout(const InteriorLayout& layout, std::uint32_t width,
                                                    std::uint32_t height);

// True for a cell that is not a wall and is either the door or strictly inside the outer ring.
// The layout must have `height` rows of `width` entries and (x, y) must lie inside them.
bool baseline_walkable(const InteriorLayout& layout, std::uint32_t width, std::uint32_t height,
                       std::uint32_t x, std::uint32_t y);

// True when every baseline-walkable cell can be reached from the door through walkable cells.
// Expects a layout that passed the size, door and wall checks of validate_interior_layout.
bool flood_fill_connected(const InteriorLayout& layout, std::uint32_t width, std::uint32_t height);

}  // namespace ormela
