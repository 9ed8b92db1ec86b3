// The goals of the player's own faction: adding and removing a goal in an area (the home area
// when the command names none), answered with the whole list after the change, and reading it.

#include <string>
#include <utility>

#include "commands/build_area.hpp"
#include "commands/map_owner_check.hpp"
#include "commands/handlers.hpp"
#include "commands/refusal_reply.hpp"
#include "colony/init.hpp"

namespace ormela::server::commands {
namespace {

using GoalChange = world::Result<world::Done> (*)(world::GameWorld&, std::string_view, std::string_view,
                                                      std::string_view);

// For the requests a map's owner keeps to itself, a map that another player or a faction owns is
// refused right after the area is resolved (a goal is not added on such a map; one added before may
// still be removed).
template <class Request>
void change_goals(CommandContext& ctx, const Request& request, GoalChange change) {
  const std::string& player = ctx.player_or_empty();
  const std::optional<std::string> area = value_or_reply_refusal(
      ctx, resolve_build_area(ctx.world, ctx.connections, ctx.conn_id, player, request.area_id));
  if (!area || refuse_anothers_map<Request>(ctx, *area)) return;
  if (!value_or_reply_refusal(ctx, change(ctx.world, player, request.def_id, *area))) return;
  ctx.reply(server_msg::MyFactionGoals{colony::list_faction_goals(ctx.world, player)});
}

}  // namespace

void handle(CommandContext& ctx, client::AddFactionGoal&& message) {
  change_goals(ctx, message, &colony::add_faction_goal);
}

void handle(CommandContext& ctx, client::RemoveFactionGoal&& message) {
  change_goals(ctx, message, &colony::remove_faction_goal);
}

void handle(CommandContext& ctx, client::GetMyFactionGoals&&) {
  server_msg::MyFactionGoals reply;
  if (ctx.player) reply.goals = colony::list_faction_goals(ctx.world, *ctx.player);
  ctx.reply(std::move(reply));
}

}  // namespace ormela::server::commands
