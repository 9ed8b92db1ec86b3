/*
 * Lets an order through when the area's map is missing, unowned or the player's own, and refuses
 * it otherwise.
 */
#include "orders/area_access.hpp"

#include <string>

#include "world/game_world.hpp"

namespace ormela::orders {

world::Result<world::Done> check_area_is_open_to(const world::GameWorld& world, std::string_view player,
                                                 std::string_view area) {
  const world::Carte* map = world.cartographer.get_map(area);
  // Each test guards the next: the pointer, then the optional, then the id.
  if (map == nullptr || !map->owner_id || *map->owner_id == player) return world::Done{};
  return world::Refused{std::string(kNotYourArea)};
}

}  // namespace ormela::orders
