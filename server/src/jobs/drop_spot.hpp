#pragma once

// Where a hauling pawn puts down what it carries: the first stockpile cell, nearest stockpile
// first, that takes the carried item (a free cell, or a stack of its kind with room for all of
// it) and that the pawn's walk can reach. Stockpiles of any owner count. Stockpiles of the pawn's
// own area come before those of areas reachable over portals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// How much farther a stockpile in another area counts than one in the pawn's own area.
inline constexpr std::uint64_t kOtherAreaDropPenalty = 10000;

struct DropCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  friend bool operator==(const DropCell&, const DropCell&) = default;
};

// Whether the pawn may put down what it carries on the cell: never on a blocking cell; with nothing
// it knows it carries (no inventory, an empty one, an id no entity holds, an item without entity
// type), only on a free cell; else on a free cell or one whose stack of the carried kind (same
// maximum, spoil ticks close enough) has room for the whole carried count.
bool tile_accepts_pawn_drop(const world::GameWorld& world, Entity pawn, std::string_view area, std::int32_t x,
                            std::int32_t y);

// The first cell of a stockpile zone that takes the pawn's drop and that a walk from the pawn's
// cell may reach and end on (the walkable-region groups do not rule it out; in another area, along
// the portal route a walk would take, never the cell the route arrives on), searching `area`'s
// stockpiles and then those of the areas reachable from it. Within each group the zones go by the
// walk to their corner (route_walk.hpp: in the pawn's area the squared distance; in another, the
// walk along the route into it plus kOtherAreaDropPenalty per crossing; equal ones area by area in
// name order, each area's in store order), and each zone's cells row by row. None for a pawn
// without position, or when no cell takes it. The zones come from the world's stockpile index,
// never from a walk of the store; whether any cell takes it, and which zones hold one, is read from
// the kept room (stockpile_room.hpp), so only the cells of the zone chosen are read one by one.
std::optional<DropCell> find_zone_drop_spot(const world::GameWorld& world, Entity pawn, std::string_view area);

// Whether a pawn that picked up the whole of the item where it lies would find a drop cell by
// find_zone_drop_spot, searched from the item's cell: a haul is worth starting only then. False
// for an item without position. Read from the kept room: a lookup, asked of every designated item.
bool stockpile_room_reachable(const world::GameWorld& world, Entity item);

}  // namespace ormela::jobs
