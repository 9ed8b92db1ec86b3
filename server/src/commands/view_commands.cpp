/*
 * Answers client requests to follow an area and to see it. Room membership and views are separate:
 * subscribing only joins the area's room, fetching only sends a view, and going to an area does
 * both, in that order. The two requests for a view share one path: find the map, stop early if no
 * reply can go out, obtain an encoded view, log its entity count, then send its frame together
 * with a source for the unencoded message.
 */
#include <string>
#include <vector>

#include "commands/area_state.hpp"
#include "commands/handlers.hpp"
#include "views/serialize.hpp"
#include "utils/log.hpp"

namespace ormela::server::commands {
namespace {

std::string area_not_found(const std::string& area_id) { return "Area '" + area_id + "' not found"; }

}  // namespace

std::string too_many_subscriptions_text() {
  return "Too many subscriptions (at most " + std::to_string(network::kMaxRoomsPerConnection) + ")";
}

// True means the refusal has already been sent, so the caller must return without joining or
// replying again.
bool refuse_room_over_limit(CommandContext& ctx, const std::string& area_id) {
  if (ctx.connections.can_join_room(ctx.conn_id, area_id)) return false;
  ctx.refuse(too_many_subscriptions_text());
  return true;
}

// The full view of one area for the client: its map and every entity in it.
server_msg::AreaState build_area_state(CommandContext& ctx, const std::string& area_id, const world::Carte& map) {
  server_msg::AreaState state;
  state.area_id = area_id;
  state.entities = views::serialize_entities_in_area(ctx.world, area_id);
  state.grid = map.grid;
  state.map_width = map.width;
  state.map_height = map.height;
  state.map_display_name = map.display_name;
  state.map_owner_id = map.owner_id;
  state.world_tick = ctx.world.tick;
  return state;
}

void handle(CommandContext& ctx, client::SubscribeToArea&& message) {
  if (refuse_room_over_limit(ctx, message.area_id)) return;
  ctx.connections.join_room(ctx.conn_id, message.area_id);
  // No map is looked up, so an id that names no area is also answered with Ok.
  ctx.reply(server_msg::Ok{});
}

void handle(CommandContext& ctx, client::UnsubscribeFromArea&& message) {
  ctx.connections.leave_room(ctx.conn_id, message.area_id);
  ctx.reply(server_msg::Ok{});
}

// The area's view: the tick's shared one when the loop keeps them, else one of its own.
AreaView area_view(CommandContext& ctx, const std::string& area_id, const world::Carte& map) {
  FramePool& pool = ctx.connections.frame_pool();
  if (ctx.area_views != nullptr) return ctx.area_views->view_of(ctx.world, area_id, map, pool);
  return encode_area_view(ctx.world, area_id, map, pool);
}

void reply_area_view(CommandContext& ctx, const std::string& area_id, const world::Carte& map, const AreaView& view) {
  // The message is built only if this source is called, and then serializes the area's entities
  // again from the world as it stands. It captures by reference, so it must not be called after
  // this function returns.
  const auto message = [&]() -> ServerMessage { return build_area_state(ctx, area_id, map); };
  ctx.connections.send_frame_to(ctx.conn_id, view.frame, network::ConnectionManager::MessageSource(message));
}

void handle(CommandContext& ctx, client::FetchAreaState&& message) {
  const world::Carte* map = ctx.world.cartographer.get_map(message.area_id);
  if (map == nullptr) {
    ctx.refuse(area_not_found(message.area_id));
    return;
  }
  // The view is the costliest reply: not built at all when it would be dropped.
  if (!ctx.connections.can_reply(ctx.conn_id)) return;
  const AreaView view = area_view(ctx, message.area_id, *map);
  utils::log_line("[game] FetchAreaState '" + utils::log_safe(message.area_id) +
                  "': " + std::to_string(view.entity_count) + " entities");
  reply_area_view(ctx, message.area_id, *map, view);
}

void handle(CommandContext& ctx, client::GoToArea&& message) {
  // The room is joined first, whatever the id names: a map made later reaches the client.
  if (refuse_room_over_limit(ctx, message.area_id)) return;
  ctx.connections.join_room(ctx.conn_id, message.area_id);
  const world::Carte* map = ctx.world.cartographer.get_map(message.area_id);
  if (map == nullptr) {
    // The refusal does not undo the join: the client is told that the area was not found, yet
    // stays in its room.
    ctx.refuse(area_not_found(message.area_id));
    return;
  }
  // Returning here skips only the view; the room joined above is kept.
  if (!ctx.connections.can_reply(ctx.conn_id)) return;
  const AreaView view = area_view(ctx, message.area_id, *map);
  utils::log_line("[game] GoToArea '" + utils::log_safe(message.area_id) + "': " + std::to_string(view.entity_count) +
                  " entities (conn " + std::to_string(ctx.conn_id) + ")");
  reply_area_view(ctx, message.area_id, *map, view);
}

}  // namespace ormela::server::commands
