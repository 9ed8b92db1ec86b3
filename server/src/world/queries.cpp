/*
 * Answers questions about entities and cells from the component store, the cartographer's maps and
 * the registry. The cell searches compute in 64 bits, pass each candidate through blocks(), which
 * turns down what 32 bits cannot hold, and ask path_ruled_out only about cells that pass.
 * pick_random_walkable and get_yields also draw from the world's random generator, and
 * remove_blocking changes both components and cell blocks.
 */
#include "world/queries.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"

namespace ormela::world {
namespace {

constexpr std::string_view kIslandPrefix = "map_";
constexpr std::int32_t kWanderReach = 2;
constexpr int kWanderAttempts = 15;

// The eight neighbours of a cell: the row above (left, middle, right), the same row (left,
// right), the row below (left, middle, right).
constexpr std::array<std::pair<std::int64_t, std::int64_t>, 8> kNeighbourOffsets = {{
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
}};

bool fits_i32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Blocking test for a cell given in 64 bits: a cell beyond the 32-bit range lies outside every map.
bool blocks(const AreaBlocking& blocking, std::int64_t x, std::int64_t y) {
  if (!fits_i32(x) || !fits_i32(y)) return true;
  return blocking.blocks(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

std::uint64_t square_of_difference(std::int64_t a, std::int64_t b) {
  const std::uint64_t d = a >= b ? static_cast<std::uint64_t>(a - b) : static_cast<std::uint64_t>(b - a);
  return d * d;  // |a - b| < 2^32 for 32-bit inputs, so the square fits
}

}  // namespace

U32Pair entity_footprint(const GameWorld& world, Entity entity) {
  if (const Size* size = world.ecs.get<Size>(entity)) return {size->width, size->height};
  return {1, 1};
}

std::optional<std::string> find_player_area(const GameWorld& world, std::string_view player) {
  std::string island(kIslandPrefix);
  island += player;
  // The name alone is not enough: a map under it with another owner is passed over, and the search
  // falls to the player's owned entities.
  if (const Carte* map = world.cartographer.get_map(island); map != nullptr && map->owner_id == player) {
    return island;
  }
  std::optional<std::string> found;
  world.ecs.each<Position, Owner>([&](Entity, const Position& pos, const Owner& owner) {
    // The callback has no way to stop the walk, so the test on found keeps the first area and
    // ignores later matches.
    if (!found && owner.id == player) found = pos.area;
  });
  return found;
}

bool is_melee_adjacent(const GameWorld& world, Entity attacker, Entity target) {
  const Position* a = world.ecs.get<Position>(attacker);
  const Position* t = world.ecs.get<Position>(target);
  if (a == nullptr || t == nullptr || a->area != t->area) return false;
  return within_steps_of_footprint(I32Pair{t->x, t->y}, entity_footprint(world, target), 1, a->x, a->y);
}

bool within_steps_of_footprint(I32Pair origin, U32Pair size, std::int64_t steps, std::int64_t x, std::int64_t y) {
  const std::int64_t left = origin.first;
  const std::int64_t top = origin.second;
  // The far edges are inclusive, so a size of 1 ends on the origin cell. Origin (5, 5), size 2 by
  // 3 and one step give right 6 and bottom 7, accepting x from 4 to 7 and y from 4 to 8.
  const std::int64_t right = left + std::max<std::int64_t>(size.first, 1) - 1;
  const std::int64_t bottom = top + std::max<std::int64_t>(size.second, 1) - 1;
  return x >= left - steps && x <= right + steps && y >= top - steps && y <= bottom + steps;
}

bool owned_by(const GameWorld& world, Entity entity, std::string_view owner_id) {
  const Owner* owner = world.ecs.get<Owner>(entity);
  return owner != nullptr && owner->id == owner_id;
}

std::string pawn_log_label(const GameWorld& world, Entity entity) {
  if (const Name* name = world.ecs.get<Name>(entity)) return name->full;
  if (auto id = world.get_string_id(entity)) return *id;
  return to_string(entity);
}

std::optional<I32Pair> find_adjacent_walkable_footprint(const GameWorld& world, std::int32_t x, std::int32_t y,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::string_view area, std::int32_t toward_x,
                                                        std::int32_t toward_y, std::optional<I32Pair> reachable_from,
                                                        std::optional<I32Pair> passed) {
  const AreaBlocking blocking = world.cartographer.blocking_in(area);
  const Carte* map = blocking.map();
  if (map == nullptr) return std::nullopt;  // every cell of an unknown area blocks
  const std::int64_t left = x;
  const std::int64_t top = y;
  const std::int64_t right = left + std::max<std::int64_t>(width, 1) - 1;
  const std::int64_t bottom = top + std::max<std::int64_t>(height, 1) - 1;
  // Only footprint cells at most one step from the map can have a neighbour on it; visiting the
  // others could not change the answer.
  const std::int64_t col_from = std::max<std::int64_t>(left, -1);
  // The map's last column is width - 1, so column width is the last one with a neighbour on the
  // map: on a map 10 wide, a footprint from 8 to 14 is walked from 8 to 10.
  const std::int64_t col_to = std::min<std::int64_t>(right, map->width);
  const std::int64_t row_from = std::max<std::int64_t>(top, -1);
  const std::int64_t row_to = std::min<std::int64_t>(bottom, map->height);

  // Best candidate so far as (squared distance, y, x): the smallest tuple wins.
  std::optional<std::tuple<unsigned __int128, std::int64_t, std::int64_t>> best;
  for (std::int64_t cy = row_from; cy <= row_to; ++cy) {
    for (std::int64_t cx = col_from; cx <= col_to; ++cx) {
      for (const auto& [dx, dy] : kNeighbourOffsets) {
        const std::int64_t nx = cx + dx;
        const std::int64_t ny = cy + dy;
        // Tested against the whole footprint, not the clamped range, because a neighbour just past
        // the clamp can still belong to the footprint.
        if (nx >= left && nx <= right && ny >= top && ny <= bottom) continue;
        // Passing this also proves that nx and ny fit in 32 bits, which the casts below rely on.
        if (blocks(blocking, nx, ny)) continue;
        if (passed && nx == passed->first && ny == passed->second) continue;
        // Each square can come close to 2^64, so their sum needs the wider type. From (4, 7)
        // toward (1, 3) it is 9 + 16 = 25.
        const unsigned __int128 d =
            static_cast<unsigned __int128>(square_of_difference(nx, toward_x)) + square_of_difference(ny, toward_y);
        const auto candidate = std::make_tuple(d, ny, nx);
        // An equal tuple is the same cell met again from another footprint cell, so it is skipped
        // as well.
        if (best && !(candidate < *best)) continue;
        // Asked last, and only of a cell that would win: it costs a look-up of the area's groups.
        if (reachable_from &&
            path_ruled_out(*reachable_from, I32Pair{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)},
                           area, world.cartographer)) {
          // best stays as it was, so a nearer cell that cannot be reached does not hide a farther
          // one that can.
          continue;
        }
        best = candidate;
      }
    }
  }
  if (!best) return std::nullopt;
  return I32Pair{static_cast<std::int32_t>(std::get<2>(*best)), static_cast<std::int32_t>(std::get<1>(*best))};
}

std::optional<I32Pair> find_adjacent_walkable(const GameWorld& world, std::string_view area, std::int32_t x,
                                              std::int32_t y, std::int32_t toward_x, std::int32_t toward_y) {
  return find_adjacent_walkable_footprint(world, x, y, 1, 1, area, toward_x, toward_y);
}

std::optional<I32Pair> pick_random_walkable(GameWorld& world, Entity entity) {
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return std::nullopt;
  const Position from = *pos;
  const AreaBlocking blocking = world.cartographer.blocking_in(from.area);
  RngBorrow rng = world.rng_mut();
  for (int attempt = 0; attempt < kWanderAttempts; ++attempt) {
    const std::int32_t dx = rng->uniform_int<std::int32_t>(-kWanderReach, kWanderReach);
    const std::int32_t dy = rng->uniform_int<std::int32_t>(-kWanderReach, kWanderReach);
    // A draw of (0, 0) uses up an attempt like any other failed draw, so the loop ends after 15
    // rounds even for a pawn that is walled in.
    if (dx == 0 && dy == 0) continue;
    const std::int64_t nx = std::int64_t{from.x} + dx;
    const std::int64_t ny = std::int64_t{from.y} + dy;
    // A cell across water or a wall would be a walk that must fail, tried again every tick.
    const I32Pair cell{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
    // blocks() comes first: it takes the 64-bit values and turns down those the narrowed cell
    // cannot represent, so a wrapped cell is never tested for reach or returned.
    if (!blocks(blocking, nx, ny) && !path_ruled_out({from.x, from.y}, cell, from.area, world.cartographer)) {
      return cell;
    }
  }
  return std::nullopt;
}

void remove_blocking(GameWorld& world, Entity entity) {
  // Removed before the refresh, which works from what still covers each cell; the other way round
  // this entity would still count and its cells would stay blocked. Without a Position only the
  // component goes.
  world.ecs.remove<Blocking>(entity);
  if (const Position* pos = world.ecs.get<Position>(entity)) {
    const Position at = *pos;
    refresh_footprint_blocks(world, at, entity_footprint(world, entity));
  }
}

std::vector<MaterialCount> get_yields(GameWorld& world, Entity entity, std::string_view kind) {
  std::vector<MaterialCount> out;
  const EntityType* type = world.ecs.get<EntityType>(entity);
  if (type == nullptr) return out;
  const registry::EntityDef* def = world.registry.get(type->as_str());
  if (def == nullptr) return out;
  const std::vector<registry::ItemCount>* list = nullptr;
  if (kind == "harvest") {
    list = &def->harvest_yields;
  } else if (kind == "chop") {
    list = &def->chop_yields;
  } else if (kind == "mine") {
    list = &def->mine_yields;
  } else {
    return out;
  }
  RngBorrow rng = world.rng_mut();
  for (const registry::ItemCount& item : *list) {
    // Only lines with a chance use up a draw. With a chance of 0.25, a draw of 0.1 keeps the item
    // and a draw of 0.25 drops it; a chance of 0 never yields.
    if (item.chance && !(*item.chance > rng->next_unit_float())) continue;
    out.emplace_back(EntityType(item.type), item.count);
  }
  return out;
}

}  // namespace ormela::world
