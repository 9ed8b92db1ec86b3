// Debugging aids open to every connection: a hostile creature on a cell, and a computer faction
// with an island of its own that the requesting connection is then shown.

#include <string>
#include <utility>

#include "commands/area_state.hpp"
#include "commands/handlers.hpp"
#include "colony/init.hpp"
#include "commands/refusal_reply.hpp"
#include "commands/request_limits.hpp"
#include "world/faction_ownership.hpp"

namespace ormela::server::commands {
namespace {

constexpr std::string_view kDefaultGoblinArea = "map_0";
constexpr std::string_view kDefaultDebugFaction = "npc:bandits";
constexpr std::uint32_t kDefaultDebugColonists = 3;

}  // namespace

void handle(CommandContext& ctx, client::DebugSpawnGoblin&& message) {
  std::string area = std::move(message.area_id);
  if (area.empty()) area = ctx.connections.first_room_for_conn(ctx.conn_id).value_or(std::string(kDefaultGoblinArea));
  colony::debug_spawn_goblin(ctx.world, area, message.x, message.y);
}

void handle(CommandContext& ctx, client::DebugSpawnFaction&& message) {
  if (refuse_long_name(ctx, message.faction_id)) return;
  const std::string faction_id =
      message.faction_id.empty() ? std::string(kDefaultDebugFaction) : std::move(message.faction_id);
  const std::uint32_t colonists = message.colonist_count == 0 ? kDefaultDebugColonists : message.colonist_count;
  // A connected player's faction is never taken over by a debug faction.
  for (const auto& [conn_id, player] : ctx.connections.players()) {
    if (player == faction_id) {
      ctx.refuse(world::player_name_not_available_text(faction_id));
      return;
    }
  }
  if (refuse_room_over_limit(ctx, colony::player_map(faction_id))) return;
  const std::optional<std::string> spawned =
      value_or_reply_refusal(ctx, colony::debug_spawn_faction(ctx.world, faction_id, colonists));
  if (!spawned) return;
  const std::string& area = *spawned;
  ctx.connections.join_room(ctx.conn_id, area);
  const world::Carte* map = ctx.world.cartographer.get_map(area);
  if (map == nullptr || !ctx.connections.can_reply(ctx.conn_id)) return;
  ctx.reply(build_area_state(ctx, area, *map));
}

}  // namespace ormela::server::commands
