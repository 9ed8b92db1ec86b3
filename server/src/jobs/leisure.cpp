/*
 * Plans a leisure job one task at a time: a walk to the chosen item, then relaxing at it, then the
 * end. Each call stores the next state before it answers, and the item's entity passes from the
 * first call to the second in the job's data.
 */
#include "jobs/leisure.hpp"

#include <optional>
#include <string>

#include "jobs/tasks/claims.hpp"
#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::leisure {
namespace {

constexpr std::uint32_t kFindItem = 0;
constexpr std::uint32_t kRelax = 1;
constexpr std::uint32_t kDone = 2;

std::string cell_text(std::int32_t x, std::int32_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

}  // namespace

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kFindItem: {
      const std::optional<LeisureTarget> item = find_best_leisure(world, pawn, job.exclude);
      if (!item) {
        utils::log_line("[jobs] Leisure: no leisure item found");
        return world::job_action::Finished{};
      }
      const I32Pair spot = approach_tile(world, pawn, footprint_of(world, item->entity));
      // The item is claimed before the walk, so no other pawn heads for it meanwhile.
      tasks::claim_if_free(world, item->entity, pawn);
      job.data = world::job_data::TargetEntity{item->entity};
      // When this walk cannot start and the job is planned again, the job system resets the state
      // to 0 and adds the item to exclude, which the search above receives.
      job.state = kRelax;
      utils::log_line("[jobs] Leisure: heading to spot " + cell_text(spot.first, spot.second) + " for target " +
                      cell_text(item->x, item->y));
      return world::job_action::Start{world::task::MoveTo{spot.first, spot.second, item->area}};
    }
    case kRelax: {
      const auto* item = std::get_if<world::job_data::TargetEntity>(&job.data);
      if (item == nullptr) return world::job_action::Finished{};
      // The call after relaxing finds state 2 and ends in the default case.
      job.state = kDone;
      return world::job_action::Start{world::task::Relax{item->entity, kRelaxTicks}};
    }
    default:
      return world::job_action::Finished{};
  }
}

}  // namespace ormela::jobs::leisure
