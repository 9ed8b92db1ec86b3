#pragma once

// Whose map an area is, for the orders that lay work out on it: a player builds, zones, plants,
// designates and sets faction goals only on a map that is its own or that nobody owns.

#include <string_view>

#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::orders {

inline constexpr std::string_view kNotYourArea = "Not your area";

// Done when the area's map has no owner or is owned by `player`; "Not your area" when another
// player or a computer faction owns it. An area without a map is left to the other checks.
world::Result<world::Done> check_area_is_open_to(const world::GameWorld& world, std::string_view player,
                                                 std::string_view area);

}  // namespace ormela::orders
