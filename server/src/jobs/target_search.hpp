#pragma once

// The target searches and tests that the planners of every job kind and the job offers share, so
// that an offer and the job it becomes judge targets by the same rules:
//   - who a pawn works for (its owner id) and which designations and owned things that admits;
//   - what a pawn may know of (an owned designation, anything in a stockpile, anything in sight);
//   - the nearest target under a filter, the nearest on a set of cells, the best leisure item;
//   - how long a work task lasts for a pawn's skill, and the cell from which a pawn works a target.
//
// Searches look at the areas a pawn's area is joined to by portals (its own area first) and take
// their candidates from the world's candidate index, one class at a time: a search costs what the
// reachable areas hold of that class, never what the rest of the world holds. Food, leisure items
// and beds are walked by blocks of cells nearest the pawn first, and the walk stops once no block
// farther out could hold a better target, so those searches cost what lies near the pawn. A target
// in another area is weighed by the walk its portal route takes (see route_walk.hpp), never by the
// coordinates of two different maps. The best candidate has the smallest score (target_score: the
// squared length of the walk, plus kOtherAreaPenalty per portal crossed); among equal scores the
// one met first in this order wins, whatever order the walk took: areas in the order the search
// visits them (the pawn's own area, then the other reachable areas in ascending name order),
// entities within an area in store order.
//
// Typical calls (see the helpers below for the classes and filters that belong together):
//   find_nearest_edible(world, pawn, job.exclude)                       // Eat
//   find_nearest_designated(world, pawn, job.exclude, DesignationKind::Chop)  // Chop, chop offer
//   find_nearest(world, pawn, exclude, CandidateSource::of_type("Wood"), filter)  // an item by type
//   find_nearest(world, pawn, exclude, std::nullopt, my_filter)         // any other test
// Every search emits `gather_sense_caps` first and finds nothing for a pawn without sight or
// without `Position`; `find_nearest_in_tileset` asks for no sight (its cells stand for it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "components.hpp"
#include "jobs/route_walk.hpp"
#include "world/job_model.hpp"
#include "utils/function_ref.hpp"
#include "world/candidate_index.hpp"
#include "world/cartographer.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// What each portal crossed on the way to a candidate adds to its score.
inline constexpr std::int64_t kOtherAreaPenalty = 10000;
// What a leisure item loses from its score for each portal crossed on the way to it.
inline constexpr double kLeisureOtherAreaPenalty = 100.0;
// Squared distance per point of leisure score.
inline constexpr double kLeisureDistanceDivisor = 50.0;

using ExcludeSet = std::unordered_set<Entity>;

// A candidate test: (world, searching pawn, candidate, the pawn's owner id, the candidate's
// position) -> keep it. The owner id is empty for a pawn without `Owner`. Tests must not change
// the world.
using TargetFilter = utils::FunctionRef<bool(const world::GameWorld& world, Entity pawn, Entity candidate,
                                             std::string_view owner, const Position& at)>;

// Where a search takes its candidates: the members of one class of the candidate index, the
// entities of one type (`CandidateSource::of_type`), or (std::nullopt) every entity filed in the
// areas searched. A source must hold every entity the filter can accept; restricting a search to
// such a source never changes its answer, only its cost.
class CandidateSource {
 public:
  CandidateSource(std::nullopt_t) {}
  CandidateSource(world::CandidateClass cls) : class_(cls) {}
  // The entities whose `EntityType` is `type` (the text must outlive the search).
  static CandidateSource of_type(std::string_view type) {
    CandidateSource source(std::nullopt);
    source.type_ = type;
    return source;
  }

  const std::optional<world::CandidateClass>& candidate_class() const { return class_; }
  const std::optional<std::string_view>& type() const { return type_; }

 private:
  std::optional<world::CandidateClass> class_;
  std::optional<std::string_view> type_;
};

// The best leisure item of a pawn: the item, its cell and area, and its score.
struct LeisureTarget {
  Entity entity;
  std::int32_t x = 0;
  std::int32_t y = 0;
  double score = 0.0;
  std::string area;
  friend bool operator==(const LeisureTarget&, const LeisureTarget&) = default;
};

// A set of cells grouped by area (each cell packed with `world::pack_cell`).
using TileSet = std::unordered_map<std::string, world::CellSet, world::StringHash, std::equal_to<>>;

// A footprint: the area, the origin cell (top-left) and the size in cells.
struct Footprint {
  std::string area;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const Footprint&, const Footprint&) = default;
};

// ---- Ownership and knowledge ---------------------------------------------------------------------

// The id that designations and owned things are matched against: the pawn's `Owner` id, or none.
std::optional<std::string> get_pawn_id(const world::GameWorld& world, Entity pawn);

// The pawn's sight radius as the `gather_sense_caps` handlers answer it; none means no sight.
std::optional<std::uint32_t> sense_sight(world::GameWorld& world, Entity pawn);

// The designation is for this owner (a pawn without owner matches exactly the empty owner id).
bool pawn_can_take_designation(const Designated& designation, std::string_view owner);
// The target carries a designation of this kind for this owner.
bool is_designated_for(const world::GameWorld& world, Entity target, DesignationKind kind, std::string_view owner);
// The target has no `Owner`, or the same owner id as the pawn.
bool pawn_can_work_target(const world::GameWorld& world, std::string_view owner, Entity target);
// The cell lies inside a Stockpile zone of its area, whoever owns the zone.
bool in_any_stockpile(const world::GameWorld& world, const Position& at);
// Whether a pawn (owner id, area, cell, sight radius) may know of a target at `at`: the target
// carries a designation for the owner, or lies in a stockpile, or lies in the pawn's area within
// `sight` cells on both axes (a sight of 0 sees nothing, not even the pawn's own cell).
bool target_is_discoverable(const world::GameWorld& world, Entity target, const Position& at, std::string_view owner,
                            std::string_view pawn_area, std::int32_t pawn_x, std::int32_t pawn_y, std::uint32_t sight);

// ---- Scores ------------------------------------------------------------------------------------

// What a target on `cell` of the walk's area scores: the walk's squared length to it
// (AreaWalk::walk_score: in the pawn's own area the squared distance), plus kOtherAreaPenalty per
// portal crossed. Worked out in 64 bits and held at the largest value, so cells far apart never wrap.
std::int64_t target_score(const AreaWalk& walk, I32Pair cell);
// The score as a `NearestTarget` stores it: clamped to the 32-bit range.
std::int32_t stored_score(std::int64_t score);

// ---- Reach -------------------------------------------------------------------------------------

// Whether a pawn standing at `from` certainly cannot walk onto the target's cell nor next to it:
// inside one area by the walkable-region groups path finding keeps (no search), in another area
// along the portal route a walk would take (each leg must reach its portal, the last the target).
// The cell the route arrives on in another area does not count (walk_cannot_end_beside): the walk
// steps off it as it crosses, and a pawn works a target from the target's own area. When that
// route cannot end beside the target, every other portal into the target's area is tried
// (world::for_each_other_route_into, the ways a walk then takes): a target is out of reach only
// when no walk by any of them ends beside it. False does not promise a path. Every search below
// passes over such targets, so no pawn takes a job whose first walk must fail.
bool target_out_of_reach(const world::GameWorld& world, const Position& from, const Footprint& target);

// The cell a walk from `from` starts from inside `area`: `from`'s own cell in its own area, else
// the arrival cell of the last portal on the route with the fewest crossings. None when there is
// no route, or a leg certainly cannot reach its portal.
std::optional<I32Pair> route_arrival(const world::GameWorld& world, const Position& from, std::string_view area);

// Whether a pawn standing at `from` certainly cannot walk onto the cell itself (not next to it):
// the walks onto food, beds and drop cells end there. Same groups and route as target_out_of_reach.
// The cell the route arrives on in another area is out of reach: the walk steps off it as it crosses.
bool cell_out_of_reach(const world::GameWorld& world, const Position& from, std::string_view area, I32Pair cell);

// ---- Searches ----------------------------------------------------------------------------------

// Calls visit(member) for the members of the class filed under the area, those nearest the cell
// `near` first when the class is kept by blocks of cells (world::kLocatedClasses): ring of blocks by
// ring, while further(the least squared distance from `near` of the next ring) holds. Otherwise
// (or when the area's blocks lie too far apart to be worth walking) every member, in store order.
// Members come in store order within a block only: a search that keeps the first of equal scores
// met must compare slots itself. Stops when visit answers false. The visit must not change the world.
void visit_nearest_first(const world::GameWorld& world, world::CandidateClass cls, std::string_view area, I32Pair near,
                         utils::FunctionRef<bool(std::uint64_t)> further, utils::FunctionRef<bool(Entity)> visit);

// The nearest candidate the pawn may know of in the areas it can reach, skipping the pawn itself,
// `exclude`, entities without `Position`, claimed (`Reserved`) entities and those `filter` refuses.
std::optional<world::NearestTarget> find_nearest(world::GameWorld& world, Entity pawn, const ExcludeSet& exclude,
                                          CandidateSource from, TargetFilter filter);

// The nearest candidate standing on one of `tiles`, with the same skips (those out of reach
// included) but no sight or knowledge test: the cells stand for both. Areas are visited in ascending name order.
// None for an empty tile set (before the pawn is looked at) and for a pawn without `Position`.
std::optional<world::NearestTarget> find_nearest_in_tileset(world::GameWorld& world, Entity pawn,
                                                            const ExcludeSet& exclude, const TileSet& tiles,
                                                            CandidateSource from, TargetFilter filter);

// How much a pawn wants a leisure item of `quality` whose walk has the squared length `length_sq`
// (AreaWalk::length_sq; dx² + dy² in the pawn's own area) and crosses `crossings` portals:
// quality - length_sq / 50, less 100 per crossing.
double leisure_score(double quality, double length_sq, std::uint32_t crossings);

// The leisure item with the best score (leisure_score; strictly greater wins; a score that is not
// a number never replaces one), among the items the pawn may know of in the areas it can reach,
// skipping the pawn, `exclude` and claimed items.
std::optional<LeisureTarget> find_best_leisure(world::GameWorld& world, Entity pawn, const ExcludeSet& exclude);

// The filters of the shared searches.
bool filter_edible(const world::GameWorld& world, Entity pawn, Entity candidate, std::string_view owner,
                   const Position& at);
bool filter_attackable_pawn(const world::GameWorld& world, Entity pawn, Entity candidate, std::string_view owner,
                            const Position& at);

// find_nearest with the class and filter that belong together.
std::optional<world::NearestTarget> find_nearest_edible(world::GameWorld& world, Entity pawn,
                                                        const ExcludeSet& exclude);
// Whether find_nearest_edible, with nothing excluded, would find food; stops at the first food
// instead of looking for the nearest.
bool has_edible_target(world::GameWorld& world, Entity pawn);
std::optional<world::NearestTarget> find_nearest_designated(world::GameWorld& world, Entity pawn,
                                                            const ExcludeSet& exclude, DesignationKind kind);
// Whether find_nearest_designated, with nothing excluded, would find a target; stops at the first
// one instead of looking for the nearest.
bool has_designated_target(world::GameWorld& world, Entity pawn, DesignationKind kind);
// The nearest pawn the searcher may fight: a pawn with `Vitality` in the searcher's own area, when
// the searcher or the candidate is `Hostile`. Unlike the other searches it does not skip claimed pawns: several pawns
// may fight one, and a pawn asleep on the ground (it claims itself) can be attacked.
std::optional<world::NearestTarget> find_nearest_attackable_pawn(world::GameWorld& world, Entity pawn,
                                                          const ExcludeSet& exclude);

// ---- Work and approach -----------------------------------------------------------------------

// How many ticks a work task of `base` ticks lasts for the pawn: base times the pawn's modifier for
// the skill (asked with `get_skill_work_modifier`), rounded half away from zero, at least 1.
std::uint32_t skill_scaled_work_ticks(world::GameWorld& world, Entity pawn, double base, std::string_view skill);

// The target's footprint: its cell and area (the origin of the empty area without `Position`) and
// its `Size` (1 by 1 without one).
Footprint footprint_of(const world::GameWorld& world, Entity target);

// The cell from which the pawn works the footprint: the free cell next to it nearest the pawn's
// cell (nearest its origin for a pawn without `Position`) that the walk can reach (from the pawn's
// cell in the footprint's area, from the route's arrival cell in another area), or the origin
// itself when there is none. The cell lies in the footprint's area. For a pawn in another area it
// is nearest the route's arrival cell and never that cell itself, on which no walk from there ends;
// when no cell beside the footprint can be reached from that arrival cell, the one nearest the
// arrival cell of the first other portal into the area from which one can (the walk then goes in
// through that portal, world::find_multi_area_path).
I32Pair approach_tile(const world::GameWorld& world, Entity pawn, const Footprint& footprint);

}  // namespace ormela::jobs
