// The commands that lay work out on a map, and the catalogues a client needs to offer it: zones,
// construction and planting blueprints and their cancelling, the buildable and plantable lists,
// the player's colonists and a workshop's recipes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/build_area.hpp"
#include "commands/map_owner_check.hpp"
#include "commands/handlers.hpp"
#include "commands/refusal_reply.hpp"
#include "world/faction_ownership.hpp"
#include "orders/actions.hpp"
#include "orders/placement_bounds.hpp"
#include "colony/init.hpp"
#include "views/serialize.hpp"

namespace ormela::server::commands {
namespace {

// The area the request builds in; none once the refusal has been sent (nothing is created then,
// not even the player's faction). For the requests a map's owner keeps to itself, a map that
// another player or a faction owns is refused before any placement is looked at.
template <class Request>
std::optional<std::string> build_area(const CommandContext& ctx, const Request& request) {
  std::optional<std::string> area = value_or_reply_refusal(
      ctx, resolve_build_area(ctx.world, ctx.connections, ctx.conn_id, ctx.player_or_empty(), request.area_id));
  if (!area || refuse_anothers_map<Request>(ctx, *area)) return std::nullopt;
  return area;
}

// Refuses, and says so, when the player holds as many zones as a player may.
bool refuse_zone_over_bound(const CommandContext& ctx) {
  std::optional<std::string> full = orders::zone_bound_refusal(ctx.world, ctx.player_or_empty());
  if (full) ctx.refuse(std::move(*full));
  return full.has_value();
}

}  // namespace

void handle(CommandContext& ctx, client::CreateZone&& m) {
  const std::optional<std::string> area = build_area(ctx, m);
  if (!area || refuse_zone_over_bound(ctx)) return;
  orders::create_zone(ctx.world, ctx.player_or_empty(), *area, m.x, m.y, m.width, m.height, m.zone_type,
                     m.replant_trees);
}

void handle(CommandContext& ctx, client::CreateConstruction&& m) {
  const std::optional<std::string> area = build_area(ctx, m);
  if (!area) return;
  reply_refusal_only(ctx, orders::create_construction(ctx.world, ctx.player_or_empty(), *area, m.building_type, m.x,
                                                     m.y, m.interior_layout));
}

void handle(CommandContext& ctx, client::CancelConstruction&& m) {
  reply_refusal_only(ctx, orders::cancel_construction(ctx.world, ctx.player_or_empty(), m.entity_id));
}

void handle(CommandContext& ctx, client::CreatePlanting&& m) {
  const std::optional<std::string> area = build_area(ctx, m);
  if (!area) return;
  const std::string& player = ctx.player_or_empty();
  // Made before the planting is tried, so the faction stays even when the planting is refused.
  const world::Entity faction = world::find_or_create_faction(ctx.world, player, player);
  reply_refusal_only(ctx, orders::create_planting(ctx.world, faction, *area, m.plant_type, m.x, m.y));
}

void handle(CommandContext& ctx, client::CancelPlanting&& m) {
  reply_refusal_only(ctx, orders::cancel_planting(ctx.world, ctx.player_or_empty(), m.entity_id));
}

void handle(CommandContext& ctx, client::GetBuildables&&) {
  ctx.reply(server_msg::BuildableList{colony::get_buildables(ctx.world)});
}

void handle(CommandContext& ctx, client::GetPlantables&&) {
  ctx.reply(server_msg::PlantableList{colony::get_plantables(ctx.world)});
}

void handle(CommandContext& ctx, client::GetMyColonists&&) {
  server_msg::MyColonists reply;
  if (ctx.player) reply.colonists = views::serialize_colonists_for_player(ctx.world, *ctx.player);
  ctx.reply(std::move(reply));
}

void handle(CommandContext& ctx, client::GetRecipes&& m) {
  if (auto recipes = value_or_reply_refusal(ctx, colony::get_recipes(ctx.world, m.workshop_entity_id))) {
    ctx.reply(server_msg::RecipeList{std::move(*recipes)});
  }
}

}  // namespace ormela::server::commands
