// A player's orders about single entities. Each command calls its world operation with the
// player's name (the empty name before Connect) and the message's fields; the operation finds the
// entity and checks its owner. A refusal is answered with its text; success sends nothing.

#include "commands/handlers.hpp"
#include "commands/refusal_reply.hpp"
#include "orders/colony_orders.hpp"

namespace ormela::server::commands {

// The work preferences past the bound are not kept by the decoding, which keeps one more so the
// request is still refused as too large.
static_assert(kWorkPreferencesKept == orders::kMaxWorkPreferenceEntries + 1);

void handle(CommandContext& ctx, client::Move&& m) {
  reply_refusal_only(ctx, orders::move_colonist(ctx.world, ctx.player_or_empty(), m.entity_id, m.x, m.y, m.area_id));
}

void handle(CommandContext& ctx, client::CreateDesignation&& m) {
  reply_refusal_only(ctx, orders::create_designation(ctx.world, ctx.player_or_empty(), m.entity_id, m.kind));
}

void handle(CommandContext& ctx, client::TagLeisure&& m) {
  reply_refusal_only(ctx, orders::tag_leisure(ctx.world, ctx.player_or_empty(), m.entity_id, m.quality));
}

void handle(CommandContext& ctx, client::UntagLeisure&& m) {
  reply_refusal_only(ctx, orders::untag_leisure(ctx.world, ctx.player_or_empty(), m.entity_id));
}

void handle(CommandContext& ctx, client::QueueRecipe&& m) {
  reply_refusal_only(ctx, orders::queue_recipe(ctx.world, ctx.player_or_empty(), m.workshop_entity_id, m.recipe_id));
}

void handle(CommandContext& ctx, client::SetWorkPreferences&& m) {
  reply_refusal_only(ctx, orders::set_work_preferences(ctx.world, ctx.player_or_empty(), m.entity_id, m.preferences));
}

void handle(CommandContext& ctx, client::UpdateWorkshopRadius&& m) {
  reply_refusal_only(ctx,
                     orders::update_workshop_radius(ctx.world, ctx.player_or_empty(), m.entity_id, m.pickup_radius));
}

void handle(CommandContext& ctx, client::RemoveZone&& m) {
  reply_refusal_only(ctx, orders::remove_zone(ctx.world, ctx.player_or_empty(), m.entity_id));
}

void handle(CommandContext& ctx, client::ResumeSuspendedWork&& m) {
  reply_refusal_only(ctx, orders::resume_suspended_work(ctx.world, ctx.player_or_empty(), m.entity_id));
}

}  // namespace ormela::server::commands
