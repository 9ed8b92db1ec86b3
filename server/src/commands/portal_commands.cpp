// Portal links: the listing of portals a player may link to and the six link actions. Each acts
// for the connection's player (the empty name before Connect, which owns no portal) and answers a
// refusal with the operation's text; success is seen through the broadcast of changed portals.

#include <utility>

#include "commands/handlers.hpp"
#include "commands/refusal_reply.hpp"
#include "portals/portal_listing.hpp"
#include "portals/portals.hpp"

namespace ormela::server::commands {

void handle(CommandContext& ctx, client::ListAvailablePortals&&) {
  ctx.reply(server_msg::PortalList{portals::list_available_portals(ctx.world, ctx.player_or_empty())});
}

void handle(CommandContext& ctx, client::OfferPortalLink&& message) {
  reply_refusal_only(ctx, portals::offer_portal_link(ctx.world, ctx.player_or_empty(), message.from_portal_id,
                                                   message.to_portal_id));
}

void handle(CommandContext& ctx, client::CancelPortalOffer&& message) {
  reply_refusal_only(ctx, portals::cancel_portal_offer(ctx.world, ctx.player_or_empty(), message.from_portal_id));
}

void handle(CommandContext& ctx, client::AcceptPortalLink&& message) {
  reply_refusal_only(ctx, portals::accept_portal_link(ctx.world, ctx.player_or_empty(), message.my_portal_id,
                                                    message.from_portal_id));
}

void handle(CommandContext& ctx, client::RejectPortalLink&& message) {
  reply_refusal_only(ctx, portals::reject_portal_link(ctx.world, ctx.player_or_empty(), message.my_portal_id,
                                                    message.from_portal_id));
}

void handle(CommandContext& ctx, client::BreakPortalLink&& message) {
  reply_refusal_only(ctx, portals::break_portal_link(ctx.world, ctx.player_or_empty(), message.portal_id));
}

void handle(CommandContext& ctx, client::SetPortalOpen&& message) {
  reply_refusal_only(ctx, portals::set_portal_open(ctx.world, ctx.player_or_empty(), message.portal_id, message.is_open));
}

}  // namespace ormela::server::commands
