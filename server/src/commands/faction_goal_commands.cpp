// The goals of the player's own faction: adding and removing a goal in an area (the home area
// when the command names none), answered with the whole list after the change, and reading it.

#include <string>
#include <utility>

#include "orders/area_access.hpp"
#include "commands/build_area.hpp"
#include "commands/handlers.hpp"
#include "commands/refusal_reply.hpp"
#include "colony/init.hpp"

namespace ormela::server::commands {
namespace {

using GoalChange = world::Result<world::Done> (*)(world::GameWorld&, std::string_view, std::string_view,
                                                      std::string_view);

// `own_area_only`: a map that another player or a faction owns is refused right after the area is
// resolved (a goal is only added on such a map; one added before may still be removed).
void change_goals(CommandContext& ctx, const std::string& def_id, const std::string& area_id, GoalChange change,
                  bool own_area_only) {
  const std::string& player = ctx.player_or_empty();
  const std::optional<std::string> area =
      value_or_reply_refusal(ctx, resolve_build_area(ctx.world, ctx.connections, ctx.conn_id, player, area_id));
  if (!area) return;
  if (own_area_only && !value_or_reply_refusal(ctx, orders::check_area_is_open_to(ctx.world, player, *area))) return;
  if (!value_or_reply_refusal(ctx, change(ctx.world, player, def_id, *area))) return;
  ctx.reply(server_msg::MyFactionGoals{colony::list_faction_goals(ctx.world, player)});
}

}  // namespace

void handle(CommandContext& ctx, client::AddFactionGoal&& message) {
  change_goals(ctx, message.def_id, message.area_id, &colony::add_faction_goal, true);
}

void handle(CommandContext& ctx, client::RemoveFactionGoal&& message) {
  change_goals(ctx, message.def_id, message.area_id, &colony::remove_faction_goal, false);
}

void handle(CommandContext& ctx, client::GetMyFactionGoals&&) {
  server_msg::MyFactionGoals reply;
  if (ctx.player) reply.goals = colony::list_faction_goals(ctx.world, *ctx.player);
  ctx.reply(std::move(reply));
}

}  // namespace ormela::server::commands
