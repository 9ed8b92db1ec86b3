#include "jobs/tasks/craft_inputs.hpp"

#include <algorithm>

#include "jobs/craft.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

// The recipe's need of `type` for the pawn's craft job at `workshop` (the sum of its listings of
// the kind); none as for craft_input_remaining, and for a kind the recipe needs none of.
std::optional<std::uint32_t> recipe_need(const world::GameWorld& world, Entity pawn, Entity workshop,
                                         const EntityType& type) {
  const Job* job = world.ecs.get<Job>(pawn);
  if (job == nullptr) return std::nullopt;
  const auto* craft = std::get_if<job_data::CraftJob>(&job->data);
  if (craft == nullptr || craft->workshop != workshop) return std::nullopt;
  const std::uint32_t need = craft::needed_count(world, craft->recipe_id, type.str());
  if (need == 0) return std::nullopt;
  return need;
}

}  // namespace

std::optional<std::uint32_t> craft_input_remaining(const world::GameWorld& world, Entity pawn, Entity workshop,
                                                   const EntityType& type) {
  const std::optional<std::uint32_t> need = recipe_need(world, pawn, workshop, type);
  if (!need) return std::nullopt;
  const std::uint32_t delivered = craft::delivered_count(world, workshop, type.str());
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
  const std::uint32_t added = std::min(*need - before, units);
  if (delivered != nullptr) {
    *delivered += added;
  } else {
    state->craft_inputs_delivered.insert_or_assign(type, added);
  }
  world.mark_dirty(workshop);
}

}  // namespace ormela::jobs::tasks
