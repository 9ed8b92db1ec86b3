/*
 * Answers a debug request with one reply that gathers the world's tick and sizes, the connections
 * and the latest performance figures, without requiring a player name.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "commands/handlers.hpp"
#include "metrics/metrics.hpp"

namespace ormela::server::commands {

void handle(CommandContext& ctx, client::GetDebugWorldMeta&&) {
  server_msg::DebugWorldMeta meta;
  meta.tick = ctx.world.tick;
  for (const auto& [area_id, map] : ctx.world.cartographer.maps()) meta.area_ids.push_back(area_id);
  // Sorting keeps the ids in the same order from reply to reply, whatever order maps() yields.
  std::sort(meta.area_ids.begin(), meta.area_ids.end());
  meta.registry_entity_defs = ctx.world.registry.entities.size();
  meta.registry_recipes = ctx.world.registry.recipes.size();
  meta.ecs_entities = static_cast<std::uint32_t>(ctx.world.ecs.size());
  meta.connections = ctx.connections.connection_count();
  meta.connected_players = network::debug_connection_list(ctx.connections);
  meta.perf = ctx.metrics.latest_perf_snapshot();
  ctx.reply(std::move(meta));
}

}  // namespace ormela::server::commands
