#pragma once

// Whether a stockpile has room for an item where a walk can take it, worked out once and shared by
// every question instead of searched for each one: the haul offers and the haul planner ask it of
// every designated item, and the drop-cell choice of every hauler.
//
// A stockpile cell takes an item when it does not block and is free, or when the first stack on it
// that the item could merge with (same kind and maximum, spoil ticks close enough) has room for the
// whole item. What a set of cells can take is summed up as its room: whether one is free, and per
// kind and maximum the most room a stack of it offers (for stacks that spoil, per spoil tick). The
// room is kept per stockpile zone and per group of cells that walks can cross between (the groups
// path finding keeps), and per start of a walk: the cells of the start's own area that its walk
// reaches, and those of every area joined to it by portals that the walk along the portal route
// reaches. So a question costs a lookup, whatever the stockpiles hold.
//
// A haul ends where a walk can end. A walk that crosses a portal (or a building's door) into
// another area arrives on the far end's own cell and steps off it in the same move, so it never
// ends there: that cell is no room for a walk from the other side, whatever lies on it. The ends
// of portal edges are therefore kept cell by cell, apart from their groups.
//
// The answers are the same as a search of every stockpile cell from the start would give. They are
// kept with the world and worked out again for a group of joined areas when the stockpile cells of
// one of its areas change (see world/stockpile_watch.hpp), when the tiles or marks of one of them
// change (walls finished, trees felled), and for the whole world when maps or portal links change
// or a world is loaded.

#include <cstdint>
#include <optional>
#include <string_view>

#include "components.hpp"
#include "items/item_stack.hpp"
#include "world/pathfinding.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// An item to be stored, as a stockpile cell judges it: the kind, count and maximum of its stack and
// its spoil tick (none when it does not spoil); or nothing known of it (no kind), which only a free
// cell takes.
struct ItemToStore {
  std::optional<items::CarriedStackPreview> stack;
  std::optional<std::uint64_t> spoil_tick;
};

// An item lying on the map, as a pawn picking all of it up would carry it.
ItemToStore item_to_store(const world::GameWorld& world, Entity item);

// Whether a stockpile cell that takes the item can be reached by a walk from `from`: a cell of the
// stockpiles of `from`'s area that the walk reaches inside it, or of those of an area joined to it
// by portals that the walk reaches along the portal route with the fewest crossings (other than
// the cell the route arrives on).
bool stockpile_room_from(const world::GameWorld& world, const Position& from, const ItemToStore& item);

// Whether any cell of the stockpiles of `area` and of the areas joined to it takes anything at all,
// reachable or not. When none does, no item there has anywhere to go.
bool any_stockpile_room(const world::GameWorld& world, std::string_view area);

// Whether the stockpile zone (one filed under `area`) has a cell that takes the item and that a walk
// starting in `area` with the groups `reach` gets to (see world::start_groups_of) and can end on:
// never `passed`, the cell a walk from another area arrives on (none for a walk that starts in
// `area`).
bool zone_takes(const world::GameWorld& world, Entity zone, std::string_view area, const world::StartGroups& reach,
                const std::optional<I32Pair>& passed, const ItemToStore& item);

}  // namespace ormela::jobs
