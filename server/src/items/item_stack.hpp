#pragma once

// Loose items and their stacks: reading a stack, the merge rules, putting an item down on or near
// a cell (merging it into stacks already there or placing it on a free cell), splitting part of a
// ground stack into a pawn's hands, taking an item off the ground, and what a dead pawn's
// inventory does.
//
// Items on the ground stay true in the world's indexes and in the client view: an item put down is
// filed under its area, counted on its cell and marked changed; an item taken off the ground
// leaves both indexes and its area's view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components.hpp"
#include "world/events.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::items {

using world::Entity;
using world::GameWorld;

// How far out from a drop cell an item is laid when none of the nine drop cells can take it.
inline constexpr std::int64_t kOpenCellSearchRadius = 8;

// Perishable stacks merge only when their spoil ticks are at most this far apart.
inline constexpr std::uint64_t kPerishableMergeWindowTicks = 400;

// Count and maximum of a stack.
struct StackSize {
  std::uint32_t count = 0;
  std::uint32_t max = 0;
  friend bool operator==(const StackSize&, const StackSize&) = default;
};

// The item's `ItemStack`; (1, 1) for an item without one, which is therefore always full.
StackSize read_item_stack(const GameWorld& world, Entity item);

// Equal entity types and equal maxima.
bool stacks_merge_compatible(const EntityType& a, std::uint32_t max_a, const EntityType& b, std::uint32_t max_b);
// Neither perishable, or both with spoil ticks at most 400 apart.
bool perishable_merge_compatible(std::optional<std::uint64_t> spoil_a, std::optional<std::uint64_t> spoil_b);
// The item's spoil tick; none when it is not perishable.
std::optional<std::uint64_t> spoil_tick_of(const GameWorld& world, Entity item);

// The first entity in store order lying exactly on (area, x, y) with this entity type and maximum,
// room left in its stack, and a compatible spoil tick (none: not perishable). `exclude` and
// stacks queued for destruction are never answered. Costs what the cell holds.
std::optional<Entity> find_merge_partner_with_room(const GameWorld& world, std::string_view area, std::int32_t x,
                                                   std::int32_t y, const EntityType& type, std::uint32_t max,
                                                   std::optional<std::uint64_t> spoil_tick,
                                                   std::optional<Entity> exclude = std::nullopt);

// Moves as much of the item as fits into the stacks on the cell. A fully absorbed item is destroyed
// (its removal announced to `destroy_area`) and the answer is true; otherwise the item keeps what
// is left as its `ItemStack` and the answer is false.
bool absorb_onto_stacks_at(GameWorld& world, Entity item, const EntityType& type, std::string_view area,
                           std::int32_t x, std::int32_t y, std::string_view destroy_area);

// Puts the item on the cell: its position, filed under the area and counted on the cell; its
// designation cleared; marked changed.
void place_item_at(GameWorld& world, Entity item, std::string_view area, std::int32_t x, std::int32_t y);

// Whether an item of this kind and count can be put down on the cell: the cell holds nothing
// counted, or a stack there has room for the whole count. Blocking is not tested here.
bool tile_accepts_item_for_drop(const GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                                const EntityType& type, std::uint32_t count, std::uint32_t max,
                                std::optional<std::uint64_t> spoil_tick);

// Puts a carried item down at the drop cell (x, y), where the carrier stands: merged into stacks on
// the cell and its eight neighbours, else placed on the first free one of them, else on the nearest
// cell farther out, free ones first. Only cells that a walk from (x, y) can reach are used: never
// one that blocks, nor a pocket walled off from the carrier. With none within
// kOpenCellSearchRadius the item stays on (x, y). Answers the cell where the item (or the last of
// its units) went.
I32Pair resolve_hauled_item_placement(GameWorld& world, Entity carrier, Entity item, std::string_view area,
                                      std::int32_t x, std::int32_t y);
// Puts `count` new units of the kind down at (x, y) the way a dropped item goes down: merged into
// the stacks of the cell and its eight neighbours, and what is left spawned as one stack on the
// first of them that holds nothing, else on the nearest cell farther out. The cells used are those
// a walk from `worked_from` (the cell of `area` the worker stood on) can reach; without a worker,
// those a walk from (x, y) can reach or, when (x, y) blocks under the `producer` that gave the
// units (a standing tree), those a walk to the producer's footprint comes from. The producer does
// not take (x, y) from them: with nothing else lying there and the cell open to them, the rest
// stays on (x, y). A kind without a definition makes nothing (none). A count of 0 makes one unit,
// as spawning does. Answers the cell where the last units went.
std::optional<I32Pair> put_down_made_items(GameWorld& world, std::string_view type, std::uint32_t count,
                                           std::string_view area, std::int32_t x, std::int32_t y,
                                           std::optional<Entity> producer = std::nullopt,
                                           std::optional<I32Pair> worked_from = std::nullopt);
// Puts `count` new units of the kind down around the workshop's cell as made units are: only on
// cells that a walk from `worked_from` (the cell the crafter stood on) reaches; without a crafter,
// those a walk to the workshop reaches (from the side of its footprint such walks come from, when
// the workshop blocks its cell). None for a workshop without position or a kind without a
// definition.
std::optional<I32Pair> put_down_crafted_items(GameWorld& world, std::string_view type, std::uint32_t count,
                                              Entity workshop, std::optional<I32Pair> worked_from = std::nullopt);
// The same as a carried item's put-down for an item of a dead pawn's inventory at the death cell.
I32Pair resolve_spilled_item_at(GameWorld& world, Entity item, std::string_view area, std::int32_t x,
                                std::int32_t y);
// Moves the loose items (haulable, not pawns, not blocking) lying on the cells of the structure's
// footprint that now block, as a carried item is put down from there: to the nearest cells that a
// walk from the cell its last worker stood on reaches (see worked_from.hpp; for a structure nobody
// worked on, from the side of the footprint that walks come from), so that nothing stays under a
// wall or a workshop, nor goes into a pocket it closes. An item keeps its designation. For a
// building or plant just finished.
void move_items_off_blocked_footprint(GameWorld& world, Entity structure);

// Splits `take` units off a ground stack into a new item without position (for a pawn's hands) and
// answers the new item's id. None, and nothing changed, when the source has no stack, holds no
// more than `take`, or lacks its entity type or render.
std::optional<std::string> split_carried_stack_from_ground(GameWorld& world, Entity source, std::uint32_t take);

// Takes an item off the ground into a pawn's hands: it leaves its cell's count, its area's index
// and its area's view. Does nothing for an item without position.
void lift_item_from_ground(GameWorld& world, Entity item);

// The item a pawn carries: the entity of the last id of its inventory.
std::optional<Entity> pawn_carried_item_entity(const GameWorld& world, Entity pawn);

struct CarriedStackPreview {
  EntityType type;
  std::uint32_t count = 0;
  std::uint32_t max = 0;
  friend bool operator==(const CarriedStackPreview&, const CarriedStackPreview&) = default;
};
// Kind and stack of the carried item; none without a carried item or when it has no entity type.
std::optional<CarriedStackPreview> pawn_carried_stack_preview(const GameWorld& world, Entity pawn);

// Death handler: every item of the dead pawn's inventory that still exists falls to the ground
// around the death cell ("[death] Spilled inventory item {}" per item). The inventory list itself is
// left as it is. Does nothing for a payload other than `DeathData` or for a pawn already queued for
// destruction.
void spill_inventory_on_death(GameWorld& world, Entity dead, world::Payload& payload);

}  // namespace ormela::items
