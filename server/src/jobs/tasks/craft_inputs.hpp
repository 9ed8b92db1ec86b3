#pragma once

// A pawn's craft job and the inputs it brings to its workshop. A recipe that lists one input kind
// more than once needs the sum of its listings.

#include <cstdint>
#include <optional>
#include <string_view>

#include "registry/recipe_def.hpp"
#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

using world::Entity;

// How many more units of `type` the pawn's craft job still needs at `workshop`: the recipe's need
// of that kind less what the workshop has recorded as delivered, never below 0. None when the pawn
// holds no craft job at this workshop, its recipe is unknown, or the recipe does not use the kind.
std::optional<std::uint32_t> craft_input_remaining(const world::GameWorld& world, Entity pawn, Entity workshop,
                                                   const EntityType& type);

// Records `units` of `type` as delivered to the workshop of the pawn's craft job, up to the
// recipe's need of that kind, and marks the workshop changed. Nothing without such a craft job,
// a recipe using the kind, a remaining need or the workshop's `WorkshopState`.
void record_craft_delivery(world::GameWorld& world, Entity pawn, Entity workshop, const EntityType& type,
                           std::uint32_t units);

// The units of the kind the workshop has received for its current crafting (0 without a record).
std::uint32_t delivered_count(const world::GameWorld& world, Entity workshop, std::string_view kind);
// The units of the kind the recipe needs: the sum of its listings of that kind (0 for an unknown
// recipe or a kind it does not list).
std::uint32_t needed_count(const world::GameWorld& world, std::string_view recipe_id, std::string_view kind);
// The same for a recipe at hand.
std::uint32_t needed_of(const registry::RecipeDef& recipe, std::string_view kind);

}  // namespace ormela::jobs::tasks
