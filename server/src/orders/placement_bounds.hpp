#pragma once

// How much one player (or computer faction) may lay out at once: zones, open construction and
// planting sites, faction goals and recipes queued at one workshop. Orders past a bound are refused
// with the bound's text and change nothing, so no one owner can grow the work every tick walks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::orders {

using world::GameWorld;

inline constexpr std::size_t kMaxZonesPerOwner = 256;
// Construction and planting sites that are not finished yet, counted together.
inline constexpr std::size_t kMaxSitesPerOwner = 1024;
inline constexpr std::size_t kMaxGoalsPerFaction = 32;
inline constexpr std::size_t kMaxQueuedRecipes = 64;

// "Too many zones (at most 256)" and the like.
std::string too_many_zones_text();
std::string too_many_sites_text();
std::string too_many_goals_text();
std::string too_many_queued_recipes_text();

// The refusal for one more zone or site of the owner, or none while it is under its bound.
std::optional<std::string> zone_bound_refusal(const GameWorld& world, std::string_view owner_id);
std::optional<std::string> site_bound_refusal(const GameWorld& world, std::string_view owner_id);

// How many more open sites the owner may place.
std::size_t sites_left(const GameWorld& world, std::string_view owner_id);

// The refusal for one more entry in a list that holds `held` of them.
std::optional<std::string> goal_bound_refusal(std::size_t held);
std::optional<std::string> queue_bound_refusal(std::size_t held);

}  // namespace ormela::orders
