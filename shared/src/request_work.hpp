#pragma once

#include <cstdint>

namespace ormela {

// What handling a client request costs the game loop: light work is bounded small whatever the
// world's size (a `Ping`, a look-up, an order to one colonist or site); heavy work grows with the
// world, an area or a player's holdings (founding an island, an area's whole view, a save). Every
// client message's schema says which its work is, and the game loop serves the light first.
enum class RequestWork : std::uint8_t { kLight, kHeavy };

}  // namespace ormela
