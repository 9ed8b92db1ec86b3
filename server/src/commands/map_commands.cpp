/*
 * Renames a map for its owner. The name is cleaned and the ownership checked before anything
 * changes; then the requester gets Ok and the map's room the new name and owner.
 */
#include <string>

#include "commands/handlers.hpp"
#include "commands/map_name.hpp"

namespace ormela::server::commands {

void handle(CommandContext& ctx, client::RenameOwnedMap&& message) {
  if (!ctx.player) {
    ctx.refuse(std::string(kNotConnected));
    return;
  }
  std::string name = clean_map_name(message.display_name);
  // Tested after cleaning, so a name of spaces alone is refused too.
  if (name.empty()) {
    ctx.refuse("Map name cannot be empty");
    return;
  }
  const world::Carte* map = ctx.world.cartographer.get_map(message.area_id);
  if (map == nullptr) {
    ctx.refuse("Area '" + message.area_id + "' not found");
    return;
  }
  if (!map->owner_id || *map->owner_id != *ctx.player) {
    ctx.refuse("You do not own this map");
    return;
  }
  ctx.world.cartographer.set_display_name(message.area_id, name);
  // Comes after the name is set, so the labels can take the new one.
  ctx.world.refresh_teleporter_labels_for_destination(message.area_id);
  ctx.reply(server_msg::Ok{});
  std::optional<std::string> owner = ctx.world.cartographer.get_map(message.area_id)->owner_id;
  ctx.connections.broadcast_to_room(message.area_id,
                                    server_msg::MapMetaUpdated{message.area_id, std::move(name), std::move(owner)});
}

}  // namespace ormela::server::commands
