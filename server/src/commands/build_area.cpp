/*
 * Settles which area a command builds in through early returns, each giving an area id or a
 * refusal text, and changes neither the world nor the connections.
 */
#include "commands/build_area.hpp"

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::server::commands {

world::Result<std::string> resolve_build_area(const world::GameWorld& world,
                                                 const network::ConnectionManager& connections,
                                                 std::uint64_t conn_id, std::string_view player,
                                                 std::string_view area_id) {
  if (area_id.empty()) {
    std::optional<std::string> home = world::find_player_area(world, player);
    if (!home) return world::Refused{std::string(kNoHomeArea)};
    return std::move(*home);
  }
  // Existence is tested before the subscription, so a mistyped id is answered as unknown and not
  // with advice to subscribe.
  if (world.cartographer.get_map(area_id) == nullptr) {
    return world::Refused{"Unknown area '" + std::string(area_id) + "'"};
  }
  const std::string area(area_id);
  if (!connections.is_subscribed_to_area(conn_id, area)) return world::Refused{std::string(kSubscribeBeforeBuilding)};
  return area;
}

}  // namespace ormela::server::commands
