#include <string>

#include "commands/handlers.hpp"
#include "commands/request_limits.hpp"
#include "world/faction_ownership.hpp"
#include "components.hpp"
#include "utils/log.hpp"

namespace ormela::server::commands {

void handle(CommandContext& ctx, client::Connect&& message) {
  if (refuse_long_name(ctx, message.player_name)) return;
  // A player name may not take over the id of another entity (a colonist, a building, another
  // player's faction) nor a computer faction's: only the player's own faction may already carry it.
  if (!world::player_name_available_to_player(ctx.world, message.player_name)) {
    ctx.refuse(world::player_name_not_available_text(message.player_name));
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
