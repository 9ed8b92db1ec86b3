/*
 * Weighs a recipe's need of an input kind against what the workshop has recorded as delivered. The
 * remaining count and the recording of a delivery both start from recipe_need, which ties the
 * pawn's current craft job to the workshop. The need is summed from the registry on each call,
 * while the delivered counts are kept in the workshop's `WorkshopState`.
 */
#include "jobs/tasks/craft_inputs.hpp"

#include <algorithm>
#include <limits>

#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

// The recipe's need of `type` for the pawn's craft job at `workshop` (the sum of its listings of
// the kind); none as for craft_input_remaining, and for a kind the recipe needs none of.
std::optional<std::uint32_t> recipe_need(const world::GameWorld& world, Entity pawn, Entity workshop,
                                         const EntityType& type) {
  const world::Job* job = world.ecs.get<world::Job>(pawn);
  if (job == nullptr) return std::nullopt;
  const auto* craft = std::get_if<world::job_data::CraftJob>(&job->data);
  if (craft == nullptr || craft->workshop != workshop) return std::nullopt;
  const std::uint32_t need = needed_count(world, craft->recipe_id, type.str());
  // An unknown recipe and an unlisted kind both arrive as 0; turning that into none lets callers
  // tell it from a need already met, which is a remaining 0.
  if (need == 0) return std::nullopt;
  return need;
}

}  // namespace

std::optional<std::uint32_t> craft_input_remaining(const world::GameWorld& world, Entity pawn, Entity workshop,
                                                   const EntityType& type) {
  const std::optional<std::uint32_t> need = recipe_need(world, pawn, workshop, type);
  if (!need) return std::nullopt;
  const std::uint32_t delivered = delivered_count(world, workshop, type.str());
  // The counts are unsigned: with 5 needed and 7 recorded, a plain subtraction would wrap to a
  // huge number.
  return *need > delivered ? *need - delivered : 0;
}

void record_craft_delivery(world::GameWorld& world, Entity pawn, Entity workshop, const EntityType& type,
                           std::uint32_t units) {
  const std::optional<std::uint32_t> need = recipe_need(world, pawn, workshop, type);
  WorkshopState* state = world.ecs.get<WorkshopState>(workshop);
  if (!need || state == nullptr) return;
  std::uint32_t* delivered = state->craft_inputs_delivered.get(type);
  const std::uint32_t before = delivered != nullptr ? *delivered : 0;
  if (*need <= before) return;
  // Only the missing part is recorded: with 10 needed, 8 recorded and 5 units brought, 2 are
  // added. The check above keeps this subtraction from wrapping.
  const std::uint32_t added = std::min(*need - before, units);
  if (delivered != nullptr) {
    *delivered += added;
  } else {
    state->craft_inputs_delivered.insert_or_assign(type, added);
  }
  world.mark_dirty(workshop);
}

std::uint32_t needed_of(const registry::RecipeDef& recipe, std::string_view kind) {
  // Summed in 64 bits so that large listings cannot wrap, then capped at the 32-bit maximum.
  std::uint64_t sum = 0;
  for (const registry::ItemCount& input : recipe.inputs) {
    if (input.type == kind) sum += input.count;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

std::uint32_t delivered_count(const world::GameWorld& world, Entity workshop, std::string_view kind) {
  const WorkshopState* state = world.ecs.get<WorkshopState>(workshop);
  if (state == nullptr) return 0;
  const std::uint32_t* count = state->craft_inputs_delivered.get(kind);
  return count != nullptr ? *count : 0;
}

std::uint32_t needed_count(const world::GameWorld& world, std::string_view recipe_id, std::string_view kind) {
  const registry::RecipeDef* recipe = world.registry.find_recipe(recipe_id);
  return recipe != nullptr ? needed_of(*recipe, kind) : 0;
}

}  // namespace ormela::jobs::tasks
