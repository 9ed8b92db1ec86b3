#include "jobs/sleep.hpp"

#include <algorithm>
#include <string>

#include "jobs/route_walk.hpp"
#include "jobs/target_search.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs::sleep {
namespace {

constexpr std::uint32_t kFindBed = 0;
constexpr std::uint32_t kSleepInBed = 1;
constexpr std::uint32_t kDone = 2;

// The rules of the bed search for best_by_walk: the smallest target_score wins, and of equal scores
// the bed in the lower slot, whatever area it lies in.
struct BedRules {
  using Score = std::int64_t;

  const world::GameWorld& world;
  Entity pawn;
  const ExcludeSet& exclude;
  const std::string& owner;

  std::optional<Score> score(const AreaWalk& walk, Entity bed, const Position& at) const {
    if (bed == pawn || exclude.contains(bed) || world.ecs.has<Reserved>(bed)) return std::nullopt;
    const Owner* bed_owner = world.ecs.get<Owner>(bed);
    if (bed_owner == nullptr || bed_owner->id != owner) return std::nullopt;
    return target_score(walk, I32Pair{at.x, at.y});
  }
  static bool better(Score a, Score b) { return a < b; }
  static std::optional<Score> best_possible(const AreaWalk& walk, std::uint64_t distance_sq) {
    return walk_score_with_penalty(walk.least_walk_score(distance_sq), walk.crossings, kOtherAreaPenalty);
  }
  static std::optional<Score> best_possible_elsewhere() { return best_possible(just_past_a_crossing(), 0); }
  // The sleeper walks onto the bed's own cell, so its walk must be able to end there: a neighbour
  // that is reachable says nothing about a bed cell walled off or blocked, nor about the far
  // portal's own cell, which a walk from the other side steps off as it crosses.
  bool accept(const AreaWalk& walk, Entity, const Position& at) const {
    return !walk_cannot_end_on(world, walk, I32Pair{at.x, at.y});
  }
  void walk_area(const AreaWalk& walk, utils::FunctionRef<bool(std::uint64_t)> further,
                 utils::FunctionRef<bool(Entity)> visit) const {
    visit_nearest_first(world, world::CandidateClass::Sleepable, walk.area, walk.start, further, visit);
  }
};

}  // namespace

std::optional<world::NearestTarget> find_nearest_sleepable(const world::GameWorld& world, Entity pawn,
                                                   const ExcludeSet& exclude) {
  const std::optional<std::string> owner = get_pawn_id(world, pawn);
  if (!owner) return std::nullopt;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return std::nullopt;
  // A bed in an area no portal route joins to the pawn's is out of reach, so only the areas joined
  // to the pawn's hold one it may take.
  const Position here = *pawn_at;
  BedRules beds{world, pawn, exclude, *owner};
  const std::optional<WalkBest<std::int64_t>> best =
      best_by_walk(world, here, beds, WalkOptions{.ties = WalkTies::LowestSlot});
  if (!best) return std::nullopt;
  return world::NearestTarget{best->entity, best->at->x, best->at->y, best->at->area, stored_score(best->score)};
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
