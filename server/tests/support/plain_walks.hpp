#pragma once

// The walk to a target written out the plain way, as the rule states it, for tests to compare the
// searches against: in the pawn's own area the squared distance; in another area the route with the
// fewest crossings (world::find_portal_route), walked from the pawn's cell to the first exit, from
// each arrival cell to the next exit and from the last arrival cell to the target, the legs' straight
// lengths added in that order (the legs after the first summed on their own first), squared, plus
// the penalty per crossing. Whether the legs can be walked is not asked.

#include <cstdint>
#include <optional>
#include <vector>

#include "components.hpp"
#include "jobs/target_search.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::testing {

struct PlainWalk {
  double length_sq = 0.0;
  std::uint32_t crossings = 0;
  std::int64_t score = 0;  // target_score: the squared length as a whole number, plus 10000 per crossing
};

inline std::optional<PlainWalk> plain_walk(const world::GameWorld& world, const Position& from, const Position& to) {
  if (to.area == from.area) {
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    const auto fx = static_cast<double>(dx);
    const auto fy = static_cast<double>(dy);
    return PlainWalk{fx * fx + fy * fy, 0, dx * dx + dy * dy};
  }
  const std::optional<std::vector<world::PortalEdge>> route =
      world::find_portal_route(from.area, to.area, world.cartographer);
  if (!route) return std::nullopt;
  const double first = world::straight_length(I32Pair{from.x, from.y}, route->front().pos_a);
  double between = 0.0;
  for (std::size_t i = 1; i < route->size(); ++i) {
    between += world::straight_length((*route)[i - 1].pos_b, (*route)[i].pos_a);
  }
  const double length = first + between + world::straight_length(route->back().pos_b, I32Pair{to.x, to.y});
  const auto crossings = static_cast<std::uint32_t>(route->size());
  const double length_sq = length * length;
  return PlainWalk{length_sq, crossings,
                   static_cast<std::int64_t>(std::llround(length_sq)) + jobs::kOtherAreaPenalty * crossings};
}

}  // namespace ormela::testing
