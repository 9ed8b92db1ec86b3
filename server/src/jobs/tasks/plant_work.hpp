#pragma once

// The work a plant offers: `Harvestable` and `Choppable` are carried exactly while the plant's
// definition and ripeness allow the work. The growth run brings every plant in step; a harvest
// brings the one plant it cut back.

#include <cstdint>
#include <optional>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

// Both kinds of work of every growable, in one walk over the growables (what the growth run does):
// - one whose definition is harvestable gets `Harvestable` {true, the definition's work} when ripe
//   (its growth not below its maximum) and loses it while unripe; one whose definition is not
//   harvestable (or unknown) loses it. An existing `Harvestable` on a ripe plant stays as it is;
// - it gets `Choppable` {its chop work} while `growable_chop_work` answers a work, and loses it
//   otherwise. An existing `Choppable` stays as it is while the plant stays choppable.
// Entities changed are marked.
void sync_plant_work_for_growables(world::GameWorld& world);

// The chop sync for one plant (one whose growth just changed): nothing for an entity without `Growable`.
void sync_choppable(world::GameWorld& world, world::Entity plant);

// The harvest (chop) work of the entity's definition; none without `EntityType`, for an unknown
// definition, or one without a harvestable (choppable) section.
std::optional<std::uint32_t> harvest_work_ticks(const world::GameWorld& world, world::Entity entity);
std::optional<std::uint32_t> chop_work_ticks(const world::GameWorld& world, world::Entity entity);

// The chop work when the entity may be chopped now: its definition is choppable and the plant is
// fully grown, or it sits exactly at its definition's post-harvest stage. None otherwise.
std::optional<std::uint32_t> growable_chop_work(const world::GameWorld& world, world::Entity entity,
                                                const Growable& growable);

}  // namespace ormela::jobs::tasks
