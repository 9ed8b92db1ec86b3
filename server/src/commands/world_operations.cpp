#include "commands/world_operations.hpp"

#include "world/serialize.hpp"

namespace ormela::server::commands {

std::variant<std::optional<std::string>, NotProvided> find_home_area(const world::GameWorld& world,
                                                                     const std::string& player) {
  std::string own_map = "map_" + player;
  if (world.cartographer.get_map(own_map) != nullptr) return std::optional<std::string>(std::move(own_map));
  // The walk over the player's positioned entities plugs in here.
  return NotProvided{};
}

std::variant<std::vector<SerializedEntity>, NotProvided> serialize_area_entities(world::GameWorld& world,
                                                                                 const std::string& area_id) {
  return world::serialize_entities_in_area(world, area_id);
}

std::variant<std::string, Refusal, NotProvided> initialize_player(world::GameWorld&, const std::string&,
                                                                  const std::string&,
                                                                  const std::vector<ColonistSetup>&) {
  // Island generation for a new player plugs in here.
  return NotProvided{};
}

void ensure_player_faction(world::GameWorld&, const std::string&) {
  // The faction of a connecting player is created here once factions are provided.
}

}  // namespace ormela::server::commands
