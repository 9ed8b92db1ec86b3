#include <string>

#include "commands/handlers.hpp"
#include "commands/request_limits.hpp"
#include "world/faction_ownership.hpp"
#include "components.hpp"
#include "utils/log.hpp"

namespace ormela::server::commands {
namespace {

// A player name may not take over the id of another entity (a colonist, a building, another
// player's faction): only the player's own faction may already carry it.
bool name_is_available(const world::GameWorld& world, const std::string& name) {
  const std::optional<world::Entity> holder = world.entity_by_id(name);
  if (!holder) return true;
  const Faction* faction = world.ecs.get<Faction>(*holder);
  return faction != nullptr && faction->id == name;
}

}  // namespace

void handle(CommandContext& ctx, client::Connect&& message) {
  if (refuse_long_name(ctx, message.player_name)) return;
  if (!name_is_available(ctx.world, message.player_name)) {
    ctx.refuse("Player name '" + message.player_name + "' is not available");
    return;
  }
  utils::log_line("[game] Player '" + utils::log_safe(message.player_name) + "' connected (conn " +
                  std::to_string(ctx.conn_id) + ")");
  ctx.connections.set_player_name(ctx.conn_id, message.player_name);
  world::find_or_create_faction(ctx.world, message.player_name, message.player_name);
  ctx.reply(server_msg::Welcome{std::move(message.player_name)});
}

void handle(CommandContext& ctx, client::Ping&&) { ctx.reply(server_msg::Pong{}); }

}  // namespace ormela::server::commands
