#pragma once

// A player's orders about single entities: moving a colonist, designating work, tagging leisure
// spots, queuing recipes, work preferences, a workshop's pickup radius, lifting suspended work and
// removing a zone. Each is refused, with nothing changed, when the entity is unknown or belongs to
// someone else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client_messages.hpp"
#include "components.hpp"
#include "world/ecs.hpp"
#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::orders {

using world::Done;
using world::Entity;
using world::GameWorld;
using world::Result;

inline constexpr std::uint32_t kMaxWorkPriority = 5;
// A work preference map holds at most this many entries, each named in at most this many bytes.
inline constexpr std::size_t kMaxWorkPreferenceEntries = 64;
inline constexpr std::size_t kMaxWorkPreferenceNameBytes = 64;
inline constexpr std::uint32_t kMaxPickupRadius = 50;
inline constexpr double kDefaultLeisureQuality = 1.0;

// Replaces the colonist's job with a move to (x, y) in `area`. Neither the area nor the cell is
// checked here; the walk decides.
Result<Done> move_colonist(GameWorld& world, std::string_view player, std::string_view entity_id, std::int32_t x,
                              std::int32_t y, std::string_view area);

// Designates the entity for "Harvest", "Haul", "Chop" or "Mine" work. Entities without an owner
// may be designated by anyone.
Result<Done> create_designation(GameWorld& world, std::string_view player, std::string_view entity_id,
                                   std::string_view kind);

// Marks the entity as a leisure spot of the given quality (1.0 when none); the quality must be a
// finite number. Entities without an owner may be tagged by anyone.
Result<Done> tag_leisure(GameWorld& world, std::string_view player, std::string_view entity_id,
                            std::optional<double> quality);
Result<Done> untag_leisure(GameWorld& world, std::string_view player, std::string_view entity_id);

// Appends a recipe to the player's workshop queue. Only a known recipe that this kind of workshop
// makes is accepted, so every queued entry can be worked off. A workshop still under construction
// (no crafting state yet) takes nothing and the order succeeds.
Result<Done> queue_recipe(GameWorld& world, std::string_view player, std::string_view workshop_id,
                             std::string_view recipe_id);

// The faction planner's form: queues the recipe unless the queue already holds it; answers
// whether it queued.
Result<bool> queue_recipe_on_workshop(GameWorld& world, Entity workshop, std::string_view recipe_id);

// "Too many work preferences (at most 64 entries of at most 64 bytes)".
std::string too_many_work_preferences_text();

// Replaces the colonist's whole preference map; priorities above the maximum are stored as it.
// A map over the size limits is refused before anything else and changes nothing; applying one
// costs time linear in its size.
Result<Done> set_work_preferences(GameWorld& world, std::string_view player, std::string_view entity_id,
                                     const WorkPriorityMap& preferences);

// Sets the workshop's pickup radius, at most kMaxPickupRadius.
Result<Done> update_workshop_radius(GameWorld& world, std::string_view player, std::string_view entity_id,
                                       std::uint32_t pickup_radius);

// Lifts the suspension left on the entity by a blocked job.
Result<Done> resume_suspended_work(GameWorld& world, std::string_view player, std::string_view entity_id);

// Removes one of the player's zones.
Result<Done> remove_zone(GameWorld& world, std::string_view player, std::string_view entity_id);

}  // namespace ormela::orders
