#pragma once

// The area a building or goal command works in: the player's home area when the command names
// none, otherwise the named area, which must exist and whose room the connection must have joined.

#include <cstdint>
#include <string>
#include <string_view>

#include "messages.hpp"
#include "network/connection_manager.hpp"
#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::server::commands {

inline constexpr std::string_view kNoHomeArea = "No home area for player";
inline constexpr std::string_view kSubscribeBeforeBuilding =
    "Subscribe to that area before building (use GoToArea / SubscribeToArea)";

// The area id to build in, or the refusal: "No home area for player", "Unknown area '{}'" or the
// request to subscribe first. An empty area id means the home area, joined or not.
world::Result<std::string> resolve_build_area(const world::GameWorld& world,
                                                 const network::ConnectionManager& connections,
                                                 std::uint64_t conn_id, std::string_view player,
                                                 std::string_view area_id);

}  // namespace ormela::server::commands
