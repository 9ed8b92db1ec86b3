#include "jobs/target_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "world/job_events.hpp"
#include "jobs/drop_spot.hpp"
#include "jobs/job_ops.hpp"
#include "jobs/route_walk.hpp"
#include "jobs/stockpile_room.hpp"
#include "world/designation_kinds.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"
#include "world/queries.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

// Calls visit(candidate) for every candidate of the source filed under the area, in store order,
// until it answers false. The visit must not change the world.
template <class Visit>
void for_each_candidate(const GameWorld& world, const CandidateSource& from, std::string_view area, Visit&& visit) {
  std::span<const Entity> listed;  // every list is in store order
  if (from.candidate_class()) {
    listed = world.candidates().in_area(*from.candidate_class(), area);
  } else if (from.type()) {
    listed = world.candidates().of_type_in_area(*from.type(), area);
  } else {
    listed = world.entities_in_area(area);
  }
  for (const Entity e : listed) {
    if (!visit(e)) return;
  }
}

// Whether no area holds a member of the source, so that a search of it finds nothing: idle pawns
// look for hostile pawns every tick, and a peaceful world has none anywhere; a site waits for a
// material nobody has made yet.
bool source_is_empty(const GameWorld& world, const CandidateSource& from) {
  if (from.candidate_class()) return world.candidates().filed_count(*from.candidate_class()) == 0;
  if (from.type()) return world.candidates().filed_count_of_type(*from.type()) == 0;
  return false;
}

// The best candidate so far of a nearest-target search.
using NearestBest = WalkBest<std::int64_t>;

// Walking the blocks of an area costs a lookup per block: worth it unless the blocks ever used span
// far more blocks than the area has members (a member far out on its own).
constexpr std::uint64_t kBlocksPerMemberWorthWalking = 4;
constexpr std::uint64_t kBlocksAlwaysWorthWalking = 64;

std::optional<world::NearestTarget> to_target(const std::optional<NearestBest>& best) {
  if (!best) return std::nullopt;
  return world::NearestTarget{best->entity, best->at->x, best->at->y, best->at->area, stored_score(best->score)};
}

std::int64_t chebyshev(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
  const std::int64_t dx = std::llabs(std::int64_t{ax} - bx);
  const std::int64_t dy = std::llabs(std::int64_t{ay} - by);
  return std::max(dx, dy);
}

// Whether the work of a designation of this kind on the candidate has somewhere to end: a haul
// needs a stockpile cell with room that a walk from the item can reach, else the item would only
// be picked up and put down again where the walk gave up. Asked last of a candidate: it searches
// the stockpiles.
bool designated_work_can_end(const GameWorld& world, DesignationKind kind, Entity candidate) {
  return kind != DesignationKind::Haul || stockpile_room_reachable(world, candidate);
}

// Whether the work of a designation of this kind could end for any target in the areas joined to
// `area`: when no stockpile cell there takes anything at all, no item there is worth a look.
bool designated_work_may_end(const GameWorld& world, DesignationKind kind, std::string_view area) {
  return kind != DesignationKind::Haul || any_stockpile_room(world, area);
}

// Calls ends_there(arrival) with the cell each other way into `area` arrives on
// (world::for_each_other_route_into, a way the route with the fewest crossings leaves out) whose
// legs a walk from `from` may take, until ends_there answers true; answers whether it did.
bool some_other_arrival(const GameWorld& world, const Position& from, std::string_view area,
                        utils::FunctionRef<bool(I32Pair)> ends_there) {
  bool found = false;
  world::for_each_other_route_into(from.area, area, world.cartographer,
                                   [&](const std::vector<world::PortalEdge>& way) {
                                     if (world::route_legs_ruled_out(I32Pair{from.x, from.y}, way, world.cartographer)) {
                                       return true;
                                     }
                                     found = ends_there(way.back().pos_b);
                                     return !found;
                                   });
  return found;
}

// Whether a walk from `from` in through another portal than the route with the fewest crossings
// (some_other_arrival) can end on the footprint (origin and size in `area`) or beside it, never on
// the cell it crosses onto.
bool beside_through_another_portal(const GameWorld& world, const Position& from, std::string_view area,
                                   I32Pair origin, U32Pair size) {
  return some_other_arrival(world, from, area, [&](I32Pair arrival) {
    return !world::footprint_ruled_out(arrival, origin, size, area, world.cartographer, arrival);
  });
}

// Whether the candidate lies where the pawn at `from` certainly cannot walk (see
// target_out_of_reach), its footprint read from the world.
bool candidate_out_of_reach(const GameWorld& world, const Position& from, Entity candidate, const Position& at) {
  const U32Pair size = world::entity_footprint(world, candidate);
  return target_out_of_reach(world, from, Footprint{at.area, at.x, at.y, size.first, size.second});
}

// The same for a walk from `from` already led into the candidate's area: the walk cannot end on the
// candidate's cell nor beside it (walk_cannot_end_beside), nor can a walk in through another portal.
bool candidate_out_of_walk(const GameWorld& world, const Position& from, const AreaWalk& walk, Entity candidate,
                           const Position& at) {
  const I32Pair origin{at.x, at.y};
  const U32Pair size = world::entity_footprint(world, candidate);
  return walk_cannot_end_beside(world, walk, origin, size) &&
         !beside_through_another_portal(world, from, at.area, origin, size);
}

}  // namespace

// ---- Ownership and knowledge ----------------------------------------------------------------------

std::optional<std::string> get_pawn_id(const GameWorld& world, Entity pawn) { return owner_id_of(world, pawn); }

std::optional<std::uint32_t> sense_sight(GameWorld& world, Entity pawn) {
  world::SenseCaps caps;
  world.emit(pawn, world::Event::gather_sense_caps, caps);
  return caps.sight;
}

bool pawn_can_take_designation(const Designated& designation, std::string_view owner) {
  return designation.owner_id == owner;
}

bool is_designated_for(const GameWorld& world, Entity target, DesignationKind kind, std::string_view owner) {
  const Designated* designation = world.ecs.get<Designated>(target);
  return designation != nullptr && designation->kind == kind && pawn_can_take_designation(*designation, owner);
}

bool pawn_can_work_target(const GameWorld& world, std::string_view owner, Entity target) {
  const Owner* target_owner = world.ecs.get<Owner>(target);
  return target_owner == nullptr || target_owner->id == owner;
}

bool in_any_stockpile(const GameWorld& world, const Position& at) {
  for (const Entity zone_entity : world.candidates().in_area(world::CandidateClass::Stockpile, at.area)) {
    const Position* origin = world.ecs.get<Position>(zone_entity);
    const Zone* zone = world.ecs.get<Zone>(zone_entity);
    if (origin == nullptr || zone == nullptr) continue;
    const std::int64_t left = origin->x;
    const std::int64_t top = origin->y;
    if (left <= at.x && at.x < left + std::int64_t{zone->width} && top <= at.y && at.y < top + std::int64_t{zone->height}) {
      return true;
    }
  }
  return false;
}

bool target_is_discoverable(const GameWorld& world, Entity target, const Position& at, std::string_view owner,
                            std::string_view pawn_area, std::int32_t pawn_x, std::int32_t pawn_y, std::uint32_t sight) {
  // The rules are tried cheapest first; any one of them admits the target.
  if (sight != 0 && at.area == pawn_area && chebyshev(at.x, at.y, pawn_x, pawn_y) <= std::int64_t{sight}) return true;
  if (const Designated* designation = world.ecs.get<Designated>(target);
      designation != nullptr && pawn_can_take_designation(*designation, owner)) {
    return true;
  }
  return in_any_stockpile(world, at);
}

// ---- Scores --------------------------------------------------------------------------------------

std::int64_t target_score(const AreaWalk& walk, I32Pair cell) {
  return walk_score_with_penalty(walk.walk_score(cell), walk.crossings, kOtherAreaPenalty);
}

std::int32_t stored_score(std::int64_t score) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(score, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// ---- Reach ---------------------------------------------------------------------------------------

std::optional<I32Pair> route_arrival(const GameWorld& world, const Position& from, std::string_view area) {
  const std::optional<AreaWalk> walk = walk_into(world, from, area);
  if (!walk) return std::nullopt;
  return walk->start;
}

bool target_out_of_reach(const GameWorld& world, const Position& from, const Footprint& target) {
  const I32Pair origin{target.x, target.y};
  const U32Pair size{target.width, target.height};
  const std::optional<AreaWalk> walk = walk_into(world, from, target.area);
  if (walk && !walk_cannot_end_beside(world, *walk, origin, size)) return false;
  // Another portal into the target's area may lead beside it where the route with the fewest
  // crossings does not (it arrives on the one open cell beside the target, say).
  return !beside_through_another_portal(world, from, target.area, origin, size);
}

bool cell_out_of_reach(const GameWorld& world, const Position& from, std::string_view area, I32Pair cell) {
  const std::optional<AreaWalk> walk = walk_into(world, from, area);
  return !walk || walk_cannot_end_on(world, *walk, cell);
}

// ---- Searches ------------------------------------------------------------------------------------

void visit_nearest_first(const GameWorld& world, world::CandidateClass cls, std::string_view area, I32Pair near,
                         utils::FunctionRef<bool(std::uint64_t)> further, utils::FunctionRef<bool(Entity)> visit) {
  const world::CellBlocks* blocks = world.candidates().blocks(cls, area);
  if (blocks == nullptr ||
      blocks->span_blocks() > kBlocksPerMemberWorthWalking * blocks->size() + kBlocksAlwaysWorthWalking) {
    for (const Entity e : world.candidates().in_area(cls, area)) {
      if (!visit(e)) return;
    }
    return;
  }
  const std::int64_t last = blocks->last_ring(near.first, near.second);
  for (std::int64_t ring = 0; ring <= last; ++ring) {
    if (!further(world::CellBlocks::ring_distance_sq(ring))) return;
    if (!blocks->visit_ring(near.first, near.second, ring, [&](std::uint64_t d) { return further(d); },
                            [&](Entity e) { return visit(e); })) {
      return;
    }
  }
}

namespace {

// Calls visit(candidate) for the candidates of the source filed under the area: a class kept by
// blocks nearest `near` first (see visit_nearest_first), any other source in store order.
template <class Visit, class Further>
void for_each_candidate_near(const GameWorld& world, const CandidateSource& from, std::string_view area, I32Pair near,
                             Further&& further, Visit&& visit) {
  if (from.candidate_class()) {
    visit_nearest_first(world, *from.candidate_class(), area, near, further, visit);
    return;
  }
  for_each_candidate(world, from, area, visit);
}

// Whether a search passes over claimed (`Reserved`) candidates: every search does but the combat
// ones, where several pawns may fight one and a pawn asleep on the ground (which claims itself)
// can still be attacked.
enum class Claimed : std::uint8_t { Skip, Consider };

// Whether a search looks for the nearest target, or only asks whether there is one and so stops
// at the first that passes every test.
enum class Wanted : std::uint8_t { Nearest, AnyOne };

// Where the walk to a target ends: next to it (work) or on its own cell (food is picked up from
// under the pawn's feet).
enum class Reach : std::uint8_t { Beside, OnCell };

// How a search judges its candidates beyond its filter.
struct SearchRules {
  Claimed claimed = Claimed::Skip;
  Wanted wanted = Wanted::Nearest;
  Reach reach = Reach::Beside;
  // Only the pawn's own area is searched, not the areas its portals lead to.
  bool own_area_only = false;
  // Asked after every other test, of a candidate that would win: a test that costs a search of
  // its own.
  std::optional<TargetFilter> last = std::nullopt;
};

// Whether the walk to the candidate certainly fails, as the rules say it ends.
bool out_of_reach_by(const GameWorld& world, const Position& from, const AreaWalk& walk, Entity candidate,
                     const Position& at, Reach reach) {
  if (reach == Reach::OnCell) return walk_cannot_end_on(world, walk, I32Pair{at.x, at.y});
  return candidate_out_of_walk(world, from, walk, candidate, at);
}

// Whether a search passes over the candidate whatever it scores: the searching pawn itself, or a
// target the search was told to leave out.
bool left_out(Entity pawn, const ExcludeSet& exclude, Entity candidate) {
  return candidate == pawn || (!exclude.empty() && exclude.contains(candidate));
}

// The rules of the nearest-target searches for best_by_walk: the smallest target_score wins.
struct NearestRules {
  using Score = std::int64_t;

  GameWorld& world;
  Entity pawn;
  const ExcludeSet& exclude;
  const CandidateSource& from;
  TargetFilter filter;
  const SearchRules& rules;
  const Position& here;
  const std::string& owner;
  std::uint32_t sight = 0;

  std::optional<Score> score(const AreaWalk& walk, Entity candidate, const Position& at) const {
    if (left_out(pawn, exclude, candidate)) return std::nullopt;
    return target_score(walk, I32Pair{at.x, at.y});
  }
  static bool better(Score a, Score b) { return a < b; }
  static std::optional<Score> best_possible(const AreaWalk& walk, std::uint64_t distance_sq) {
    return walk_score_with_penalty(walk.least_walk_score(distance_sq), walk.crossings, kOtherAreaPenalty);
  }
  static std::optional<Score> best_possible_elsewhere() { return best_possible(just_past_a_crossing(), 0); }
  bool accept(const AreaWalk& walk, Entity candidate, const Position& at) const {
    if (rules.claimed == Claimed::Skip && world.ecs.has<Reserved>(candidate)) return false;
    if (!filter(world, pawn, candidate, owner, at)) return false;
    if (!target_is_discoverable(world, candidate, at, owner, here.area, here.x, here.y, sight)) return false;
    if (out_of_reach_by(world, here, walk, candidate, at, rules.reach)) return false;
    return !rules.last || (*rules.last)(world, pawn, candidate, owner, at);
  }
  void walk_area(const AreaWalk& walk, utils::FunctionRef<bool(std::uint64_t)> further,
                 utils::FunctionRef<bool(Entity)> visit) const {
    for_each_candidate_near(world, from, walk.area, walk.start, further, visit);
  }
};

std::optional<world::NearestTarget> nearest_candidate(GameWorld& world, Entity pawn, const ExcludeSet& exclude,
                                               CandidateSource from, TargetFilter filter,
                                               const SearchRules& rules = {}) {
  if (source_is_empty(world, from)) return std::nullopt;
  const std::optional<std::uint32_t> sight = sense_sight(world, pawn);
  if (!sight) return std::nullopt;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return std::nullopt;
  const Position here = *pawn_at;
  const std::string owner = get_pawn_id(world, pawn).value_or(std::string());
  NearestRules nearest{world, pawn, exclude, from, filter, rules, here, owner, *sight};
  return to_target(best_by_walk(world, here, nearest,
                                WalkOptions{.ties = WalkTies::FirstArea,
                                            .own_area_only = rules.own_area_only,
                                            .stop_at_first = rules.wanted == Wanted::AnyOne}));
}

}  // namespace

std::optional<world::NearestTarget> find_nearest(GameWorld& world, Entity pawn, const ExcludeSet& exclude,
                                          CandidateSource from, TargetFilter filter) {
  return nearest_candidate(world, pawn, exclude, from, filter);
}

bool has_designated_target(GameWorld& world, Entity pawn, DesignationKind kind) {
  if (source_is_empty(world, world::designated_class(kind))) return false;
  if (!sense_sight(world, pawn)) return false;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return false;
  const Position here = *pawn_at;
  if (!designated_work_may_end(world, kind, here.area)) return false;
  const std::string owner = get_pawn_id(world, pawn).value_or(std::string());
  // A target designated for the pawn's owner is always one the pawn may know of, so the tests of
  // find_nearest_designated come down to these.
  bool found = false;
  auto consider = [&](Entity candidate) {
    if (candidate == pawn || !is_designated_for(world, candidate, kind, owner)) return true;
    const Position* at = world.ecs.get<Position>(candidate);
    if (at == nullptr || world.ecs.has<Reserved>(candidate)) return true;
    // Most often the room of a haul is missing for the whole kind of item, which is known at once.
    if (!designated_work_can_end(world, kind, candidate)) return true;
    if (candidate_out_of_reach(world, here, candidate, *at)) return true;
    found = true;
    return false;
  };
  for (const std::string& area : world.cartographer.reachable_group(here.area)) {
    for_each_candidate(world, world::designated_class(kind), area, consider);
    if (found) return true;
  }
  return false;
}

std::optional<world::NearestTarget> find_nearest_in_tileset(GameWorld& world, Entity pawn, const ExcludeSet& exclude,
                                                     const TileSet& tiles, CandidateSource from, TargetFilter filter) {
  if (tiles.empty() || source_is_empty(world, from)) return std::nullopt;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return std::nullopt;
  const Position here = *pawn_at;
  const std::string owner = get_pawn_id(world, pawn).value_or(std::string());

  std::vector<const TileSet::value_type*> areas;
  areas.reserve(tiles.size());
  for (const auto& entry : tiles) areas.push_back(&entry);
  std::sort(areas.begin(), areas.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

  std::optional<NearestBest> best;
  for (const TileSet::value_type* area : areas) {
    // Nothing in an area no walk gets into can be reached.
    const std::optional<AreaWalk> walk = walk_into(world, here, area->first);
    if (!walk) continue;
    const world::CellSet& cells = area->second;
    for_each_candidate(world, from, area->first, [&](Entity candidate) {
      if (candidate == pawn || (!exclude.empty() && exclude.contains(candidate))) return true;
      const Position* at = world.ecs.get<Position>(candidate);
      if (at == nullptr || !cells.contains(world::pack_cell(at->x, at->y))) return true;
      const std::int64_t score = target_score(*walk, I32Pair{at->x, at->y});
      if (best && score >= best->score) return true;
      if (world.ecs.has<Reserved>(candidate)) return true;
      if (!filter(world, pawn, candidate, owner, *at)) return true;
      if (candidate_out_of_walk(world, here, *walk, candidate, *at)) return true;
      best = NearestBest{candidate, at, score};
      return true;
    });
  }
  return to_target(best);
}

double leisure_score(double quality, double length_sq, std::uint32_t crossings) {
  return quality - length_sq / kLeisureDistanceDivisor - kLeisureOtherAreaPenalty * crossings;
}

namespace {

// The rules of the leisure search for best_by_walk: the greatest leisure_score wins.
struct LeisureRules {
  using Score = double;

  const GameWorld& world;
  Entity pawn;
  const ExcludeSet& exclude;
  const Position& here;
  const std::string& owner;
  std::uint32_t sight = 0;

  std::optional<Score> score(const AreaWalk& walk, Entity candidate, const Position& at) const {
    if (left_out(pawn, exclude, candidate)) return std::nullopt;
    const LeisureItem* item = world.ecs.get<LeisureItem>(candidate);
    if (item == nullptr) return std::nullopt;
    return leisure_score(item->quality, walk.length_sq(I32Pair{at.x, at.y}), walk.crossings);
  }
  // A score that is not a number is never better, so it wins only where nothing has won yet.
  static bool better(Score a, Score b) { return a > b; }
  // Items are walked nearest first only where no item scores above a known bound: an item at least
  // this far away scores at most the bound less the walk's part.
  std::optional<Score> best_possible(const AreaWalk& walk, std::uint64_t distance_sq) const {
    const std::optional<double> bound = world.candidates().leisure_quality_bound(walk.area);
    if (!bound) return std::nullopt;
    return leisure_score(*bound, walk.least_length_sq(distance_sq), walk.crossings);
  }
  std::optional<Score> best_possible_elsewhere() const {
    const std::optional<double> bound = world.candidates().leisure_quality_bound_anywhere();
    if (!bound) return std::nullopt;
    const AreaWalk walk = just_past_a_crossing();
    return leisure_score(*bound, walk.least_length_sq(0), walk.crossings);
  }
  bool accept(const AreaWalk& walk, Entity candidate, const Position& at) const {
    if (world.ecs.has<Reserved>(candidate)) return false;
    if (!target_is_discoverable(world, candidate, at, owner, here.area, here.x, here.y, sight)) return false;
    return !candidate_out_of_walk(world, here, walk, candidate, at);
  }
  void walk_area(const AreaWalk& walk, utils::FunctionRef<bool(std::uint64_t)> further,
                 utils::FunctionRef<bool(Entity)> visit) const {
    if (!world.candidates().leisure_quality_bound(walk.area)) {
      for (const Entity e : world.candidates().in_area(world::CandidateClass::LeisureItem, walk.area)) {
        if (!visit(e)) return;
      }
      return;
    }
    visit_nearest_first(world, world::CandidateClass::LeisureItem, walk.area, walk.start, further, visit);
  }
};

}  // namespace

std::optional<LeisureTarget> find_best_leisure(GameWorld& world, Entity pawn, const ExcludeSet& exclude) {
  if (source_is_empty(world, world::CandidateClass::LeisureItem)) return std::nullopt;
  const std::optional<std::uint32_t> sight = sense_sight(world, pawn);
  if (!sight) return std::nullopt;
  const Position* pawn_at = world.ecs.get<Position>(pawn);
  if (pawn_at == nullptr) return std::nullopt;
  const Position here = *pawn_at;
  const std::string owner = get_pawn_id(world, pawn).value_or(std::string());
  LeisureRules leisure{world, pawn, exclude, here, owner, *sight};
  const std::optional<WalkBest<double>> best = best_by_walk(world, here, leisure);
  if (!best) return std::nullopt;
  return LeisureTarget{best->entity, best->at->x, best->at->y, best->score, best->at->area};
}

bool filter_edible(const GameWorld& world, Entity, Entity candidate, std::string_view, const Position&) {
  return world.ecs.has<Edible>(candidate);
}

bool filter_attackable_pawn(const GameWorld& world, Entity pawn, Entity candidate, std::string_view,
                            const Position&) {
  return world.ecs.has<Pawn>(candidate) && world.ecs.has<Vitality>(candidate) &&
         (world.ecs.has<Hostile>(pawn) || world.ecs.has<Hostile>(candidate));
}

std::optional<world::NearestTarget> find_nearest_edible(GameWorld& world, Entity pawn, const ExcludeSet& exclude) {
  return nearest_candidate(world, pawn, exclude, world::CandidateClass::Edible, filter_edible,
                           SearchRules{.reach = Reach::OnCell});
}

bool has_edible_target(GameWorld& world, Entity pawn) {
  return nearest_candidate(world, pawn, {}, world::CandidateClass::Edible, filter_edible,
                           SearchRules{.wanted = Wanted::AnyOne, .reach = Reach::OnCell})
      .has_value();
}

std::optional<world::NearestTarget> find_nearest_designated(GameWorld& world, Entity pawn, const ExcludeSet& exclude,
                                                     DesignationKind kind) {
  auto designated = [kind](const GameWorld& w, Entity, Entity candidate, std::string_view owner, const Position&) {
    return is_designated_for(w, candidate, kind, owner);
  };
  auto can_end = [kind](const GameWorld& w, Entity, Entity candidate, std::string_view, const Position&) {
    return designated_work_can_end(w, kind, candidate);
  };
  if (const Position* at = world.ecs.get<Position>(pawn); at != nullptr && !designated_work_may_end(world, kind, at->area)) {
    return std::nullopt;
  }
  return nearest_candidate(world, pawn, exclude, world::designated_class(kind), designated,
                           SearchRules{.last = TargetFilter(can_end)});
}

std::optional<world::NearestTarget> find_nearest_attackable_pawn(GameWorld& world, Entity pawn,
                                                                 const ExcludeSet& exclude) {
  // A searcher that is not hostile can only fight hostile pawns, a smaller class to walk.
  const world::CandidateClass from =
      world.ecs.has<Hostile>(pawn) ? world::CandidateClass::AttackablePawn : world::CandidateClass::HostilePawn;
  // A fight is walked step by step inside one area (a step never crosses a portal), so a hostile
  // beyond a portal could neither be closed in on nor fled from.
  return nearest_candidate(world, pawn, exclude, from, filter_attackable_pawn,
                           SearchRules{.claimed = Claimed::Consider, .own_area_only = true});
}

// ---- Work and approach -------------------------------------------------------------------------

std::uint32_t skill_scaled_work_ticks(GameWorld& world, Entity pawn, double base, std::string_view skill) {
  world::GetSkillWorkModifierData asked{skill, 1.0};
  world.emit(pawn, world::Event::get_skill_work_modifier, asked);
  const double scaled = std::round(base * asked.modifier);
  constexpr double kMaxTicks = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t ticks = 0;
  if (scaled >= kMaxTicks) {
    ticks = std::numeric_limits<std::uint32_t>::max();
  } else if (scaled > 0.0) {  // false for a value that is not a number too
    ticks = static_cast<std::uint32_t>(scaled);
  }
  return std::max<std::uint32_t>(ticks, 1);
}

Footprint footprint_of(const GameWorld& world, Entity target) {
  Footprint footprint;
  footprint.area.clear();
  if (const Position* at = world.ecs.get<Position>(target)) {
    footprint.area = at->area;
    footprint.x = at->x;
    footprint.y = at->y;
  }
  const U32Pair size = world::entity_footprint(world, target);
  footprint.width = size.first;
  footprint.height = size.second;
  return footprint;
}

I32Pair approach_tile(const GameWorld& world, Entity pawn, const Footprint& footprint) {
  std::int32_t toward_x = footprint.x;
  std::int32_t toward_y = footprint.y;
  // Where the walk starts inside the footprint's area: the pawn's cell there, else the cell the
  // portal route arrives on (a pawn indoors must not pick a cell inside a ring of walls outside).
  // A walk from another area steps off its arrival cell as it crosses and never ends there, and
  // its nearest cell is the one nearest that arrival (the pawn's own cell lies on another map).
  std::optional<I32Pair> from;
  std::optional<I32Pair> passed;
  if (const Position* at = world.ecs.get<Position>(pawn)) {
    toward_x = at->x;
    toward_y = at->y;
    from = route_arrival(world, *at, footprint.area);
    if (from && at->area != footprint.area) {
      passed = from;
      toward_x = from->first;
      toward_y = from->second;
    }
  }
  std::optional<I32Pair> free =
      world::find_adjacent_walkable_footprint(world, footprint.x, footprint.y, footprint.width, footprint.height,
                                              footprint.area, toward_x, toward_y, from, passed);
  // None on the route with the fewest crossings: the first other portal into the footprint's area
  // from whose arrival a walk ends beside it (the walk then takes that portal).
  const Position* at = world.ecs.get<Position>(pawn);
  if (!free && at != nullptr && at->area != footprint.area) {
    some_other_arrival(world, *at, footprint.area, [&](I32Pair arrival) {
      free = world::find_adjacent_walkable_footprint(world, footprint.x, footprint.y, footprint.width,
                                                     footprint.height, footprint.area, arrival.first, arrival.second,
                                                     arrival, arrival);
      return free.has_value();
    });
  }
  return free.value_or(I32Pair{footprint.x, footprint.y});
}

}  // namespace ormela::jobs
