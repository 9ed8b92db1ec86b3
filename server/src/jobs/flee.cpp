/*
 * Plans a single run away from a threat. `fsm` settles who the threat is, checks that it shares
 * the pawn's area, and lets `pick_flee_tile` draw a random cell farther off. The job then walks
 * there and ends at the next call, without looking at the threat again. If any of these steps
 * yields nothing, the job ends without a walk.
 */
#include "jobs/flee.hpp"

#include <cstdlib>
#include <limits>

#include "world/job_events.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::flee {
namespace {

constexpr std::uint32_t kRun = 0;
constexpr std::uint32_t kDone = 1;

// Works in 64 bits because the difference of two 32-bit coordinates may not fit in 32.
std::int64_t steps_between(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::llabs(ax - bx) + std::llabs(ay - by);
}

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The threat a new Flee job runs from: the one named in its data, or the nearest attackable pawn.
std::optional<Entity> threat_of(world::GameWorld& world, Entity pawn, const world::Job& job) {
  if (const auto* named = std::get_if<world::job_data::TargetEntity>(&job.data)) return named->entity;
  // Only a job without data asks for a threat; data of another kind gives none, which ends the
  // job. The event's result goes both ways: it carries the exclusions out and brings the target
  // back.
  if (!std::holds_alternative<world::job_data::None>(job.data)) return std::nullopt;
  world::FindAttackableResult asked;
  asked.excluded = job.exclude;
  world.emit(pawn, world::Event::get_nearest_attackable_pawn, asked);
  if (!asked.target) return std::nullopt;
  return asked.target->entity;
}

}  // namespace

std::optional<I32Pair> pick_flee_tile(world::GameWorld& world, const Position& pawn, I32Pair threat) {
  const std::int64_t current = steps_between(pawn.x, pawn.y, threat.first, threat.second);
  std::optional<I32Pair> best;
  std::int64_t best_distance = 0;
  world::RngBorrow rng = world.rng_mut();
  // A rejected draw still uses up one of the kFleeDraws, and nothing leaves the loop early, so
  // each call takes the same number of offsets from the world's generator.
  for (int draw = 0; draw < kFleeDraws; ++draw) {
    const std::int32_t dx = rng->uniform_int<std::int32_t>(-kFleeReach, kFleeReach);
    const std::int32_t dy = rng->uniform_int<std::int32_t>(-kFleeReach, kFleeReach);
    if (dx == 0 && dy == 0) continue;
    const std::int64_t x = std::int64_t{pawn.x} + dx;
    const std::int64_t y = std::int64_t{pawn.y} + dy;
    // A cell beyond the 32-bit range lies outside every map, so it blocks.
    if (!fits_i32(x) || !fits_i32(y)) continue;
    if (world.cartographer.is_blocking(pawn.area, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) continue;
    const std::int64_t distance = steps_between(x, y, threat.first, threat.second);
    // With the pawn at (10,10) and the threat at (8,10), `current` is 2. A draw of (13,6) is 5 + 4
    // = 9 steps away and becomes the best; a later (5,14), at 3 + 4 = 7, beats `current` but not
    // the best.
    if (distance <= current) continue;
    if (!best || distance > best_distance) {
      best = I32Pair{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      best_distance = distance;
    }
  }
  return best;
}

world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job) {
  if (job.state != kRun) return world::job_action::Finished{};
  const std::optional<Entity> threat = threat_of(world, pawn, job);
  if (!threat || !world.ecs.contains(*threat)) return world::job_action::Finished{};
  Position threat_at;  // (0, 0) in the empty area when the threat has no position
  if (const Position* at = world.ecs.get<Position>(*threat)) threat_at = *at;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  // Distances mean nothing between cells of different areas, so a threat elsewhere ends the job.
  if (pawn_at == nullptr || pawn_at->area != threat_at.area) return world::job_action::Finished{};
  const Position here = *pawn_at;
  const std::optional<I32Pair> cell = pick_flee_tile(world, here, I32Pair{threat_at.x, threat_at.y});
  if (!cell) return world::job_action::Finished{};
  job.state = kDone;
  return world::job_action::Start{world::task::MoveTo{cell->first, cell->second, here.area}};
}

}  // namespace ormela::jobs::flee
