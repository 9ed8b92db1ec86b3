#include "jobs/drop_spot.hpp"

#include <algorithm>
#include <vector>

#include "items/item_stack.hpp"
#include "jobs/route_walk.hpp"
#include "jobs/stockpile_room.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

// What the pawn carries, as a stockpile cell judges it.
ItemToStore carried_by(const GameWorld& world, Entity pawn) {
  ItemToStore carried;
  carried.stack = items::pawn_carried_stack_preview(world, pawn);
  if (carried.stack) {
    if (const std::optional<Entity> item = items::pawn_carried_item_entity(world, pawn)) {
      carried.spoil_tick = items::spoil_tick_of(world, *item);
    }
  }
  return carried;
}

bool accepts(const GameWorld& world, const ItemToStore& carried, std::string_view area, std::int32_t x, std::int32_t y) {
  if (world.cartographer.is_blocking(area, x, y)) return false;
  if (!carried.stack) return !world.tile_occupied(area, x, y);
  return items::tile_accepts_item_for_drop(world, area, x, y, carried.stack->type, carried.stack->count,
                                           carried.stack->max, carried.spoil_tick);
}

struct Stockpile {
  std::uint64_t key;
  Entity zone;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t width;
  std::uint32_t height;
  const std::string* area;
  // Where the walk to the zone starts in its area: the pawn's cell, or the cell the portal route
  // arrives on, which a walk that crossed never ends on (`passed`).
  I32Pair start;
  std::optional<I32Pair> passed;
};

// The first accepted cell of the zone that the walk to it can reach and end on, row by row; only the
// part of the zone on its area's map is visited (cells beyond it block).
std::optional<DropCell> first_accepted_cell(const GameWorld& world, const ItemToStore& carried, const Stockpile& zone) {
  const world::Carte* map = world.cartographer.get_map(*zone.area);
  if (map == nullptr) return std::nullopt;
  const std::int64_t x0 = std::max<std::int64_t>(zone.x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(zone.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{zone.x} + zone.width, map->width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{zone.y} + zone.height, map->height);
  const world::WalkReach reach(zone.start, *zone.area, world.cartographer);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      const I32Pair cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
      if (!accepts(world, carried, *zone.area, cell.first, cell.second)) continue;
      // A cell walled in or across water would be walked to in vain, and what is carried dropped
      // short of it, designated again and picked up again. So would the far portal's own cell: the
      // walk steps off it as it crosses.
      if (cell == zone.passed) continue;
      if (cell != zone.start && reach.ruled_out(cell)) continue;
      return DropCell{cell.first, cell.second, *zone.area};
    }
  }
  return std::nullopt;
}

std::optional<DropCell> first_in(const GameWorld& world, const ItemToStore& carried, std::vector<Stockpile>& zones) {
  std::stable_sort(zones.begin(), zones.end(), [](const Stockpile& a, const Stockpile& b) { return a.key < b.key; });
  // The groups the walk reaches in an area are worked out again only when the next zone lies in
  // another area.
  const std::string* start_area = nullptr;
  world::StartGroups reach;
  for (const Stockpile& zone : zones) {
    if (start_area == nullptr || *start_area != *zone.area) {
      start_area = zone.area;
      reach = world::start_groups_of(zone.start, *zone.area, world.cartographer);
    }
    // A zone none of whose reachable cells takes the item is passed over without reading its cells.
    if (!zone_takes(world, zone.zone, *zone.area, reach, zone.passed, carried)) continue;
    if (auto cell = first_accepted_cell(world, carried, zone)) return cell;
  }
  return std::nullopt;
}

// The first cell of a stockpile that takes `carried` and that a walk from `from` can reach: the
// stockpiles of `from`'s area first, then those of the areas reachable from it.
std::optional<DropCell> find_drop_cell(const GameWorld& world, const ItemToStore& carried, const Position& from) {
  // Whether there is such a cell at all is known without reading a cell.
  if (!stockpile_room_from(world, from, carried)) return std::nullopt;
  // The stockpiles of the walk's area, keyed by the walk to their corner and the penalty per portal
  // crossed: in the pawn's own area the squared distance, in another the walk along the route.
  const auto collect = [&](const AreaWalk& walk, std::vector<Stockpile>& into) {
    for (const Entity e : world.candidates().in_area(world::CandidateClass::Stockpile, walk.area)) {
      const Position* p = world.ecs.get<Position>(e);
      const Zone* zone = world.ecs.get<Zone>(e);
      if (p == nullptr || zone == nullptr || zone->zone_type != ZoneType::Stockpile) continue;
      const std::int64_t key = walk_score_with_penalty(walk.walk_score(I32Pair{p->x, p->y}), walk.crossings,
                                                       static_cast<std::int64_t>(kOtherAreaDropPenalty));
      const std::optional<I32Pair> passed = walk.crossings > 0 ? std::optional(walk.start) : std::nullopt;
      into.push_back(Stockpile{static_cast<std::uint64_t>(key), e, p->x, p->y, zone->width, zone->height, &p->area,
                               walk.start, passed});
    }
    return true;
  };
  std::vector<Stockpile> here;
  collect(AreaWalk{from.area, I32Pair{from.x, from.y}, 0.0, 0}, here);
  if (auto cell = first_in(world, carried, here)) return cell;
  std::vector<Stockpile> there;
  for_each_other_area(world, from, [](const AreaWalk&) { return true; },
                      [&](const AreaWalk& walk) { return collect(walk, there); });
  return first_in(world, carried, there);
}

}  // namespace

bool tile_accepts_pawn_drop(const GameWorld& world, Entity pawn, std::string_view area, std::int32_t x,
                            std::int32_t y) {
  return accepts(world, carried_by(world, pawn), area, x, y);
}

std::optional<DropCell> find_zone_drop_spot(const GameWorld& world, Entity pawn, std::string_view area) {
  const Position* at = world.ecs.get<Position>(pawn);
  if (at == nullptr) return std::nullopt;
  return find_drop_cell(world, carried_by(world, pawn), Position{at->x, at->y, std::string(area)});
}

bool stockpile_room_reachable(const GameWorld& world, Entity item) {
  const Position* at = world.ecs.get<Position>(item);
  if (at == nullptr) return false;
  return stockpile_room_from(world, *at, item_to_store(world, item));
}

}  // namespace ormela::jobs
