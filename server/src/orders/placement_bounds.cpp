/*
 * Turns counts of what an owner holds into refusals. Zone and site counts are read from the
 * world's owner counts, while goal and queue lengths are passed in by the caller.
 */
#include "orders/placement_bounds.hpp"

#include "world/game_world.hpp"

namespace ormela::orders {
namespace {

std::string bound_text(std::string_view what, std::size_t bound) {
  return "Too many " + std::string(what) + " (at most " + std::to_string(bound) + ")";
}

// Takes a function and not a finished string, so no text is built for an order that is allowed.
// `held` excludes the new entry: with a bound of 32, 31 passes and 32 is refused.
std::optional<std::string> refusal_at(std::size_t held, std::size_t bound, std::string (*text)()) {
  if (held < bound) return std::nullopt;
  return text();
}

}  // namespace

std::string too_many_zones_text() { return bound_text("zones", kMaxZonesPerOwner); }
std::string too_many_sites_text() { return bound_text("construction sites", kMaxSitesPerOwner); }
std::string too_many_goals_text() { return bound_text("faction goals", kMaxGoalsPerFaction); }
std::string too_many_queued_recipes_text() { return bound_text("queued recipes", kMaxQueuedRecipes); }

std::optional<std::string> zone_bound_refusal(const GameWorld& world, std::string_view owner_id) {
  return refusal_at(world.candidates().owner_counts().zones(owner_id), kMaxZonesPerOwner, &too_many_zones_text);
}

std::size_t sites_left(const GameWorld& world, std::string_view owner_id) {
  const std::size_t open = world.candidates().owner_counts().open_sites(owner_id);
  // The subtraction alone would wrap to a huge number past the bound, as the type is unsigned.
  return open >= kMaxSitesPerOwner ? 0 : kMaxSitesPerOwner - open;
}

std::optional<std::string> site_bound_refusal(const GameWorld& world, std::string_view owner_id) {
  // Works back from the free places: 1000 open sites leave 24 and count as 1000, while 1030 leave
  // 0 and count as 1024, which is refused.
  return refusal_at(kMaxSitesPerOwner - sites_left(world, owner_id), kMaxSitesPerOwner, &too_many_sites_text);
}

std::optional<std::string> goal_bound_refusal(std::size_t held) {
  return refusal_at(held, kMaxGoalsPerFaction, &too_many_goals_text);
}

std::optional<std::string> queue_bound_refusal(std::size_t held) {
  return refusal_at(held, kMaxQueuedRecipes, &too_many_queued_recipes_text);
}

}  // namespace ormela::orders
