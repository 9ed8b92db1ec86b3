/*
 * Tells a connected player whether it already has an area, and sets up the colony of a new one.
 * Both handlers refuse a connection without a player, and the setup checks counts and name lengths
 * before it calls colony::initialize_player.
 */
#include <string>

#include "commands/handlers.hpp"
#include "colony/init.hpp"
#include "colony/island_gen.hpp"
#include "commands/refusal_reply.hpp"
#include "commands/request_limits.hpp"
#include "world/queries.hpp"
#include "utils/log.hpp"

namespace ormela::server::commands {

// A request's colonists past the bound are not kept by the decoding, which keeps one more so the
// request is still refused as too long.
static_assert(kColonistsKept == colony::kMaxColonists + 1);

void handle(CommandContext& ctx, client::CheckPlayer&&) {
  if (!ctx.player) {
    ctx.refuse(std::string(kNotConnected));
    return;
  }
  std::optional<std::string> area = world::find_player_area(ctx.world, *ctx.player);
  // Taken before `area` is moved into the reply.
  const bool is_new = !area.has_value();
  utils::log_line("[game] CheckPlayer '" + utils::log_safe(*ctx.player) + "': is_new=" + (is_new ? "true" : "false"));
  ctx.reply(server_msg::PlayerStatus{is_new, std::move(area)});
}

void handle(CommandContext& ctx, client::InitializeNewPlayer&& message) {
  if (!ctx.player) {
    ctx.refuse(std::string(kNotConnected));
    return;
  }
  if (message.colonists.size() > colony::kMaxColonists) {
    ctx.refuse(colony::too_many_colonists_text());
    return;
  }
  if (refuse_long_name(ctx, message.island_name)) return;
  for (const ColonistSetup& colonist : message.colonists) {
    // The first overlong name sends its refusal and ends the command, so the client gets one error
    // however many names are too long.
    if (refuse_long_name(ctx, colonist.name_first) || refuse_long_name(ctx, colonist.name_last)) return;
  }
  if (auto area = value_or_reply_refusal(
          ctx, colony::initialize_player(ctx.world, *ctx.player, message.island_name, message.colonists))) {
    ctx.reply(server_msg::PlayerInitialized{std::move(*area)});
  }
}

}  // namespace ormela::server::commands
