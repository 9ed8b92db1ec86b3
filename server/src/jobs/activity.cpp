#include "jobs/activity.hpp"

#include <cstddef>

#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

constexpr std::string_view kIdle = "Idle";

}  // namespace

std::string_view activity_label(std::optional<world::JobType> kind) {
  if (!kind) return kIdle;
  const auto i = static_cast<std::size_t>(*kind);
  return i < world::kJobKinds.size() ? world::kJobKinds[i].label : kIdle;
}

void update_pawn_activity(world::GameWorld& world) {
  // Writing a label and marking the pawn changes nothing the walk depends on, so one pass does it;
  // the changed set keeps its marks in store order, so the walk's own order does not matter. Most
  // labels stay as they are, so the walk goes by row and reads a pawn's slot only to mark it.
  world.ecs.each_by_row<Pawn, world::Job>([&world](world::Ecs::RowEntity pawn, Pawn& state, const world::Job* job) {
    const std::string_view label =
        activity_label(job != nullptr ? std::optional<world::JobType>(job->kind) : std::nullopt);
    if (state.activity == label) return;
    state.activity = label;
    world.mark_dirty(pawn.entity());
  });
}

}  // namespace ormela::jobs
