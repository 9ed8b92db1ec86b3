#pragma once

// The offers of work at a site: a blueprint to build, a planting site to plant, a workshop with a
// queued recipe. Unlike the other offers these name their target: the first site, in store order,
// that stands in an area the pawn can reach and that its owner lets the pawn work, which nobody
// has claimed, which is not suspended and which still has work left. Distance plays no part.

#include <cstdint>

#include "world/job_events.hpp"

namespace ormela::events::site_offers {

using world::Entity;
using world::GameWorld;

inline constexpr std::uint32_t kConstructionPriority = 6;
inline constexpr std::uint32_t kPlantingPriority = 6;
inline constexpr std::uint32_t kCraftPriority = 4;

// "Construction": Construct, category "Construction", with the blueprint and its material rows
// still needed (the rows whose count is above 0, in order).
void on_get_job_offers_construction(GameWorld& world, Entity entity, world::Payload& payload);
// "Planting": Plant, category "Growing", with the planting site and its rows still needed.
void on_get_job_offers_planting(GameWorld& world, Entity entity, world::Payload& payload);
// "Craft": Craft, category "Craft", with the workshop and the first recipe of its queue.
void on_get_job_offers_craft(GameWorld& world, Entity entity, world::Payload& payload);

// Adds "Construction", "Planting" and "Craft" to `get_job_offers`, in that order.
void register_handlers(world::Events& events);

}  // namespace ormela::events::site_offers
