/*
 * Turns one client message into a call of the matching `handle` overload, with a context built for
 * that message alone; an overlong area id is refused before the handler runs.
 */
#include "commands/dispatch.hpp"

#include "commands/handlers.hpp"
#include "commands/request_limits.hpp"

namespace ormela::server::commands {

const std::string& CommandContext::player_or_empty() const {
  // Static, because the returned reference must outlive the call.
  static const std::string kNoName;
  return player ? *player : kNoName;
}

void process_message(std::uint64_t conn_id, ClientMessage message, world::GameWorld& world,
                     network::ConnectionManager& connections, metrics::Metrics& metrics, const SaveSettings& saves,
                     AreaViews* area_views, SaveKeeper* save_keeper) {
  CommandContext ctx{conn_id, std::nullopt, world, connections, metrics, saves, area_views, save_keeper};
  if (const std::string* name = connections.player_name(conn_id)) ctx.player = *name;
  std::visit(
      [&ctx](auto&& body) {
        if (refuse_long_area_id(ctx, body)) return;
        handle(ctx, std::move(body));
      },
      std::move(message));
}

}  // namespace ormela::server::commands
