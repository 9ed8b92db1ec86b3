#include "jobs/route_walk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;
using world::PortalRouteStep;

constexpr std::int64_t kMaxScore = std::numeric_limits<std::int64_t>::max();
// 2^63: the first double past every int64.
constexpr double kPastMaxScore = 9223372036854775808.0;

// A squared length as a whole score, rounded, held at kMaxScore.
std::int64_t to_score(double length_sq) {
  if (!(length_sq < kPastMaxScore)) return kMaxScore;
  return static_cast<std::int64_t>(std::round(length_sq));
}

// The exact squared distance from the pawn's cell, held at kMaxScore: each square is below 2^64 in
// unsigned 64 bits, so cells at opposite ends of the 32-bit range never wrap.
std::int64_t own_area_score(I32Pair from, I32Pair cell) {
  const auto dx = static_cast<std::uint64_t>(std::llabs(std::int64_t{cell.first} - from.first));
  const auto dy = static_cast<std::uint64_t>(std::llabs(std::int64_t{cell.second} - from.second));
  const std::uint64_t dx2 = dx * dx;
  const std::uint64_t dy2 = dy * dy;
  constexpr auto kMax = static_cast<std::uint64_t>(kMaxScore);
  if (dx2 > kMax || dy2 > kMax - dx2) return kMaxScore;
  return static_cast<std::int64_t>(dx2 + dy2);
}

// The walk into the group's area `index` along its route, from the pawn's cell `here`; its legs
// are not checked.
AreaWalk walk_along(const std::vector<std::string>& members, const std::vector<PortalRouteStep>& steps,
                    std::size_t index, I32Pair here) {
  const PortalRouteStep& step = steps[index];
  return AreaWalk{members[index], step.arrival, world::straight_length(here, step.first_exit) + step.inner_length,
                  step.crossings};
}

// Whether a leg of the route into the group's area `index` certainly cannot be walked to its exit:
// from the pawn's cell to the first exit, or from an arrival cell to the next exit.
bool route_ruled_out(const GameWorld& world, const std::vector<std::string>& members,
                     const std::vector<PortalRouteStep>& steps, std::size_t index, const Position& from) {
  const I32Pair here{from.x, from.y};
  const I32Pair first_exit = steps[index].first_exit;
  if (here != first_exit && world::path_ruled_out(here, first_exit, from.area, world.cartographer)) return true;
  for (std::size_t at = index; steps[at].crossings > 1; at = steps[at].parent) {
    const PortalRouteStep& leg_end = steps[at];
    const PortalRouteStep& leg_start = steps[leg_end.parent];
    if (leg_start.arrival != leg_end.exit &&
        world::path_ruled_out(leg_start.arrival, leg_end.exit, members[leg_end.parent], world.cartographer)) {
      return true;
    }
  }
  return false;
}

}  // namespace

double AreaWalk::length_sq(I32Pair cell) const {
  if (crossings == 0) {
    const auto dx = static_cast<double>(std::int64_t{cell.first} - start.first);
    const auto dy = static_cast<double>(std::int64_t{cell.second} - start.second);
    return dx * dx + dy * dy;
  }
  const double length = walked + world::straight_length(start, cell);
  return length * length;
}

double AreaWalk::least_length_sq(std::uint64_t distance_sq) const {
  if (crossings == 0) return static_cast<double>(distance_sq);
  const double length = walked + std::sqrt(static_cast<double>(distance_sq));
  return length * length;
}

std::int64_t AreaWalk::walk_score(I32Pair cell) const {
  if (crossings == 0) return own_area_score(start, cell);
  return to_score(length_sq(cell));
}

std::int64_t AreaWalk::least_walk_score(std::uint64_t distance_sq) const {
  if (crossings == 0) return static_cast<std::int64_t>(std::min<std::uint64_t>(distance_sq, kMaxScore));
  return to_score(least_length_sq(distance_sq));
}

std::int64_t walk_score_with_penalty(std::int64_t walk_score, std::uint32_t crossings, std::int64_t penalty) {
  // At most 2^32 crossings of a penalty far below 2^31: the product fits.
  const std::int64_t added = penalty * std::int64_t{crossings};
  return added > kMaxScore - walk_score ? kMaxScore : walk_score + added;
}

bool walk_cannot_end_on(const GameWorld& world, const AreaWalk& walk, I32Pair cell) {
  if (walk.start == cell) return walk.crossings > 0;
  return world::path_ruled_out(walk.start, cell, walk.area, world.cartographer);
}

bool walk_cannot_end_beside(const GameWorld& world, const AreaWalk& walk, I32Pair origin, U32Pair size) {
  const std::optional<I32Pair> passed = walk.crossings > 0 ? std::optional<I32Pair>(walk.start) : std::nullopt;
  return world::footprint_ruled_out(walk.start, origin, size, walk.area, world.cartographer, passed);
}

const Position* position_of(const GameWorld& world, Entity entity) { return world.ecs.get<Position>(entity); }

std::optional<AreaWalk> walk_into(const GameWorld& world, const Position& from, std::string_view area) {
  if (area == from.area) return AreaWalk{from.area, I32Pair{from.x, from.y}, 0.0, 0};
  const std::vector<std::string>& members = world.cartographer.reachable_group(from.area);
  const std::optional<std::size_t> index = world::index_in_group(members, area);
  if (!index) return std::nullopt;
  const std::vector<PortalRouteStep>& steps = world.cartographer.portal_routes(from.area);
  if (route_ruled_out(world, members, steps, *index, from)) return std::nullopt;
  return walk_along(members, steps, *index, I32Pair{from.x, from.y});
}

void for_each_other_area(const GameWorld& world, const Position& from,
                         utils::FunctionRef<bool(const AreaWalk&)> may_win,
                         utils::FunctionRef<bool(const AreaWalk&)> next) {
  const std::vector<std::string>& members = world.cartographer.reachable_group(from.area);
  if (members.size() < 2) return;
  const std::vector<PortalRouteStep>& steps = world.cartographer.portal_routes(from.area);
  const I32Pair here{from.x, from.y};
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i] == from.area) continue;
    const AreaWalk walk = walk_along(members, steps, i, here);
    if (!may_win(walk) || route_ruled_out(world, members, steps, i, from)) continue;
    if (!next(walk)) return;
  }
}

}  // namespace ormela::jobs
