#include "orders/placement_bounds.hpp"

#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::world {
namespace {

std::string bound_text(std::string_view what, std::size_t bound) {
  return "Too many " + std::string(what) + " (at most " + std::to_string(bound) + ")";
}

// The owner's entities among those holding component C, counted up to `bound` (it stops there).
template <class C>
std::size_t count_owned(const GameWorld& world, std::string_view owner_id, std::size_t bound) {
  std::size_t count = 0;
  world.ecs.each<C>([&](Entity e, const C&) {
    if (count < bound && owned_by(world, e, owner_id)) ++count;
  });
  return count;
}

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
  return refusal_at(count_owned<Zone>(world, owner_id, kMaxZonesPerOwner), kMaxZonesPerOwner, &too_many_zones_text);
}

std::size_t sites_left(const GameWorld& world, std::string_view owner_id) {
  const std::size_t built = count_owned<UnderConstruction>(world, owner_id, kMaxSitesPerOwner);
  const std::size_t planted = count_owned<BeingPlanted>(world, owner_id, kMaxSitesPerOwner - built);
  return kMaxSitesPerOwner - built - planted;
}

std::optional<std::string> site_bound_refusal(const GameWorld& world, std::string_view owner_id) {
  return refusal_at(kMaxSitesPerOwner - sites_left(world, owner_id), kMaxSitesPerOwner, &too_many_sites_text);
}

std::optional<std::string> goal_bound_refusal(std::size_t held) {
  return refusal_at(held, kMaxGoalsPerFaction, &too_many_goals_text);
}

std::optional<std::string> queue_bound_refusal(std::size_t held) {
  return refusal_at(held, kMaxQueuedRecipes, &too_many_queued_recipes_text);
}

}  // namespace ormela::world
