#include "jobs/sleep.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::sleep {
namespace {

constexpr std::uint32_t kFindBed = 0;
constexpr std::uint32_t kSleepInBed = 1;
constexpr std::uint32_t kDone = 2;
// Distances beyond this score no better than it, and no score is larger.
constexpr std::uint64_t kFarthestScore = std::numeric_limits<std::int64_t>::max() - kOtherAreaPenalty;

// The sleeper walks onto the bed's own cell, so that cell itself must be reachable: a neighbour
// that is reachable says nothing about a bed cell walled off or blocked.
bool bed_cell_out_of_reach(const world::GameWorld& world, const Position& from, const Position& at) {
  return cell_out_of_reach(world, from, at.area, I32Pair{at.x, at.y});
}

}  // namespace

std::optional<world::NearestTarget> find_nearest_sleepable(const world::GameWorld& world, Entity pawn,
                                                   const ExcludeSet& exclude) {
  const std::optional<std::string> owner = get_pawn_id(world, pawn);
  if (!owner) return std::nullopt;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return std::nullopt;

  // The first of equal scores in store order wins, so a tie goes to the lower slot whatever area it
  // lies in.
  std::optional<Entity> best;
  const Position* best_at = nullptr;
  std::int64_t best_score = 0;
  auto consider = [&](Entity bed) {
    if (bed == pawn || exclude.contains(bed) || world.ecs.has<Reserved>(bed)) return true;
    const Position* at = world.ecs.get<Position>(bed);
    const Owner* bed_owner = world.ecs.get<Owner>(bed);
    if (at == nullptr || bed_owner == nullptr || bed_owner->id != *owner) return true;
    const std::int64_t score = target_score(*pawn_at, *at);
    if (best && (score > best_score || (score == best_score && bed.index > best->index))) return true;
    if (bed_cell_out_of_reach(world, *pawn_at, *at)) return true;
    best = bed;
    best_at = at;
    best_score = score;
    return true;
  };
  // A bed in an area no portal route joins to the pawn's is out of reach, so only the areas joined
  // to the pawn's hold one it may take: its own first, each walked from the beds nearest the pawn,
  // and another only while one there could still score as well as the best.
  std::int64_t penalty = 0;
  auto further = [&](std::uint64_t distance_sq) {
    return !best || static_cast<std::int64_t>(std::min<std::uint64_t>(distance_sq, kFarthestScore)) + penalty <= best_score;
  };
  const I32Pair near{pawn_at->x, pawn_at->y};
  const std::string own_area = pawn_at->area;
  visit_nearest_first(world, world::CandidateClass::Sleepable, own_area, near, further, consider);
  // Every bed of another area scores at least kOtherAreaPenalty.
  if (!best || best_score >= kOtherAreaPenalty) {
    penalty = kOtherAreaPenalty;
    for (const std::string& area : world.cartographer.reachable_group(own_area)) {
      if (area != own_area) visit_nearest_first(world, world::CandidateClass::Sleepable, area, near, further, consider);
    }
  }
  if (!best) return std::nullopt;
  return world::NearestTarget{*best, best_at->x, best_at->y, best_at->area, stored_score(best_score)};
}

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  switch (job.state) {
    case kFindBed: {
      if (const std::optional<world::NearestTarget> bed = find_nearest_sleepable(world, pawn, job.exclude)) {
        job.data = world::job_data::TargetEntity{bed->entity};
        job.state = kSleepInBed;
        utils::log_line("[jobs] Sleep: found bed at (" + std::to_string(bed->x) + "," + std::to_string(bed->y) + ")");
        return world::job_action::Start{world::task::MoveTo{bed->x, bed->y, bed->area}};
      }
      job.data = world::job_data::TargetEntity{pawn};
      job.state = kDone;
      utils::log_line("[jobs] Sleep: no bed found, sleeping on ground");
      return world::job_action::Start{world::task::SleepAt{pawn, kSleepTicks}};
    }
    case kSleepInBed: {
      const auto* bed = std::get_if<world::job_data::TargetEntity>(&job.data);
      if (bed == nullptr) return world::job_action::Finished{};
      job.state = kDone;
      return world::job_action::Start{world::task::SleepAt{bed->entity, kSleepTicks}};
    }
    default:
      return world::job_action::Finished{};
  }
}

}  // namespace ormela::jobs::sleep
