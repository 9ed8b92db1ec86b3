#pragma once

// Nearest by the way there: what a target in another area costs a pawn is the walk its route takes,
// never a difference of the coordinates of two different maps. The route into an area is the one
// with the fewest portal crossings (world::Cartographer::portal_routes, the route every walk
// follows unless it cannot end on its goal that way); its walk goes from the pawn's cell to the route's first exit, from each arrival cell to
// the next exit, and from the last arrival cell to the target.
//
// The searches that weigh targets in several areas (food and every nearest-target search, leisure,
// beds) share one walk over those areas, best_by_walk: the pawn's own area first, then the other
// areas joined to it in ascending name order, each area's candidates nearest the walk's start there
// first, passing over an area or a ring of cells once no candidate in it could still win. Each
// search passes in its own score, its tie rule, its best possible score at a distance (the bound)
// and the tests that cost more.

#include <cstdint>
#include <optional>
#include <string_view>

#include "components.hpp"
#include "utils/function_ref.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// The walk from a pawn into one area along its route.
struct AreaWalk {
  std::string_view area;        // stays valid while the portal edges stay as they are
  I32Pair start{};              // where the walk inside the area begins: the pawn's cell, or the last arrival cell
  double walked = 0.0;          // the length of the walk up to `start` (0 in the pawn's own area)
  std::uint32_t crossings = 0;  // portals crossed up to `start`

  // The squared length of the walk on to `cell`, in doubles: dx² + dy² from the pawn's cell in its
  // own area; beyond a crossing the square of walked + the straight length from `start` to the cell.
  double length_sq(I32Pair cell) const;
  // The least length_sq of a cell whose squared distance from `start` is at least `distance_sq`.
  double least_length_sq(std::uint64_t distance_sq) const;
  // length_sq as a whole score: in the pawn's own area the exact squared distance, beyond a crossing
  // length_sq rounded; both held at the largest int64 instead of wrapping.
  std::int64_t walk_score(I32Pair cell) const;
  // The least walk_score of a cell whose squared distance from `start` is at least `distance_sq`.
  std::int64_t least_walk_score(std::uint64_t distance_sq) const;
};

// A walk that has just crossed one portal and has walked nothing: no target in an area other than
// the pawn's own is nearer than that.
inline AreaWalk just_past_a_crossing() { return AreaWalk{{}, I32Pair{}, 0.0, 1}; }

// Whether the walk certainly cannot end on `cell` of its area: a walk that crossed into the area
// steps off the cell it arrives on (its start) at once and never ends there; otherwise, when no
// walk from its start gets onto the cell (world::path_ruled_out). The walks onto food, beds and
// drop cells end on the cell itself.
bool walk_cannot_end_on(const world::GameWorld& world, const AreaWalk& walk, I32Pair cell);
// The same for a walk that ends beside a target, to work, relax or act on it from there: whether it
// certainly cannot end on the footprint's origin (origin and size, in the walk's area) nor on a
// cell of the ring around it (world::footprint_ruled_out). The start of a walk that crossed into
// the area never counts, so a pawn beside a target stands in the target's area, never on the far
// side of the door or portal it came through.
bool walk_cannot_end_beside(const world::GameWorld& world, const AreaWalk& walk, I32Pair origin, U32Pair size);

// What a target of the nearest-target searches scores: walk_score plus `penalty` per crossing,
// held at the largest int64 instead of wrapping.
std::int64_t walk_score_with_penalty(std::int64_t walk_score, std::uint32_t crossings, std::int64_t penalty);

// The walk from `from` into `area`: the pawn's cell in its own area; in another area the walk along
// the route. None when no route joins the areas or a leg of the route certainly cannot be walked to
// its exit (world::path_ruled_out).
std::optional<AreaWalk> walk_into(const world::GameWorld& world, const Position& from, std::string_view area);

// How best_by_walk orders equal scores: the first area of its order, then the lower slot; or the
// lower slot whatever area it lies in.
enum class WalkTies : std::uint8_t { FirstArea, LowestSlot };

struct WalkOptions {
  WalkTies ties = WalkTies::FirstArea;
  // Only the pawn's own area is searched.
  bool own_area_only = false;
  // Stops at the first candidate that passes every test, instead of looking for the best.
  bool stop_at_first = false;
};

// The best candidate of best_by_walk, and which area of its order it was met in.
template <class Score>
struct WalkBest {
  Entity entity;
  const Position* at = nullptr;
  Score score{};
  std::uint32_t pass = 0;
};

// A search's own rules, passed to best_by_walk as `Rules` with:
//   using Score = ...;
//   std::optional<Score> score(const AreaWalk&, Entity, const Position&)   none: not a candidate (cheap tests only)
//   bool better(Score a, Score b)          a strictly better than b
//   std::optional<Score> best_possible(const AreaWalk&, std::uint64_t distance_sq)
//                                          the best score of any candidate of the walk's area lying at least
//                                          that far (squared) from walk.start; none: no bound is known
//   std::optional<Score> best_possible_elsewhere()
//                                          the best score of any candidate in an area other than the
//                                          pawn's own; none: no bound is known
//   bool accept(const AreaWalk&, Entity, const Position&)   the tests that cost more, asked only of a
//                                          candidate that would win
//   void walk_area(const AreaWalk&, utils::FunctionRef<bool(std::uint64_t)> further,
//                  utils::FunctionRef<bool(Entity)> visit)
//                                          lists the candidates filed in walk.area, those nearest walk.start
//                                          first where it can, while further(the least squared distance from
//                                          walk.start of what comes next) holds, until visit answers false
template <class Rules>
std::optional<WalkBest<typename Rules::Score>> best_by_walk(const world::GameWorld& world, const Position& from,
                                                            Rules& rules, WalkOptions options = {});

// The entity's `Position`, or null.
const Position* position_of(const world::GameWorld& world, Entity entity);

// The areas best_by_walk searches beyond the pawn's own, in its order, each with its walk: calls
// next(walk) for each area joined to `from.area` whose route can be walked, until next answers false.
// `may_win(walk)` is asked first, with the walk's length worked out but its legs not yet checked, so
// that an area that cannot win costs no reach test.
void for_each_other_area(const world::GameWorld& world, const Position& from,
                         utils::FunctionRef<bool(const AreaWalk&)> may_win,
                         utils::FunctionRef<bool(const AreaWalk&)> next);

template <class Rules>
std::optional<WalkBest<typename Rules::Score>> best_by_walk(const world::GameWorld& world, const Position& from,
                                                            Rules& rules, WalkOptions options) {
  using Score = typename Rules::Score;
  std::optional<WalkBest<Score>> best;
  std::uint32_t pass = 0;
  // Whether a candidate scoring `score`, met now, takes the best's place.
  const auto wins = [&](const Score& score, Entity candidate) {
    if (!best || rules.better(score, best->score)) return true;
    if (!(score == best->score)) return false;
    return (options.ties == WalkTies::LowestSlot || best->pass == pass) && candidate.index < best->entity.index;
  };
  // Whether a candidate whose score is at most `possible` could still win.
  const auto could_win = [&](const std::optional<Score>& possible) {
    return !best || !possible || rules.better(*possible, best->score) || *possible == best->score;
  };
  const auto search = [&](const AreaWalk& walk) {
    auto further = [&](std::uint64_t distance_sq) {
      return !best || could_win(rules.best_possible(walk, distance_sq));
    };
    auto visit = [&](Entity candidate) {
      const Position* at = position_of(world, candidate);
      if (at == nullptr) return true;
      const std::optional<Score> score = rules.score(walk, candidate, *at);
      // A candidate that cannot win is not examined further.
      if (!score || !wins(*score, candidate)) return true;
      if (!rules.accept(walk, candidate, *at)) return true;
      best = WalkBest<Score>{candidate, at, *score, pass};
      return !options.stop_at_first;
    };
    rules.walk_area(walk, further, visit);
    return !(options.stop_at_first && best);
  };
  if (!search(AreaWalk{from.area, I32Pair{from.x, from.y}, 0.0, 0}) || options.own_area_only) return best;
  // Most searches end here: what the pawn's own area holds beats anything past a portal, and the
  // other areas (hundreds in a large group) are not even listed.
  if (best && !could_win(rules.best_possible_elsewhere())) return best;
  for_each_other_area(
      world, from,
      [&](const AreaWalk& walk) {
        ++pass;
        return !best || could_win(rules.best_possible(walk, 0));
      },
      search);
  return best;
}

}  // namespace ormela::jobs
