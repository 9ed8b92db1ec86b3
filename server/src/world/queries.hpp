#pragma once

// Small questions about the world that many parts share: footprints, a player's home area, melee
// adjacency, log labels, free cells next to a footprint or near a pawn, the clearing of blocked
// cells and the yield list of a harvest, chop or mine. None of them fails: missing components,
// unknown areas and unknown definitions give a neutral answer.
//
// Cell arithmetic is done in 64 bits, so coordinates near the limits of 32 bits never wrap; a
// cell that cannot be written as a 32-bit position lies outside every map and blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// The entity's `Size` as (width, height), or (1, 1) without one. Zero sizes are kept as they are.
U32Pair entity_footprint(const GameWorld& world, Entity entity);

// The player's home area: the island map "map_{player}" when it exists and the player owns it;
// otherwise the area of the first positioned entity, in store order, that the player owns. None
// when neither exists.
std::optional<std::string> find_player_area(const GameWorld& world, std::string_view player);

// Whether the cell (x, y) lies on the footprint of `size` at `origin` grown by `steps` cells on
// every side (diagonals included): 0 steps, on the footprint; 1, on it or next to it. A zero width
// or height counts as 1. Worked out in 64 bits.
bool within_steps_of_footprint(I32Pair origin, U32Pair size, std::int64_t steps, std::int64_t x, std::int64_t y);

// Whether the attacker stands on or next to (diagonals included) a cell of the target's footprint
// in the same area (within_steps_of_footprint, one step).
bool is_melee_adjacent(const GameWorld& world, Entity attacker, Entity target);

// Whether the entity's `Owner` names exactly `owner_id`; an entity without one is owned by nobody.
bool owned_by(const GameWorld& world, Entity entity, std::string_view owner_id);

// The entity's full name, else its id, else the store handle's debug text.
std::string pawn_log_label(const GameWorld& world, Entity entity);

// The free cell next to the footprint (x, y, width, height) in `area` nearest to (toward_x,
// toward_y); ties go to the smaller y, then the smaller x. Cells of the footprint itself and
// blocking cells are never chosen; items and pawns standing on a cell do not matter. With
// `reachable_from`, a cell that no walk from that cell of `area` can reach (path_ruled_out) is not
// chosen either, nor is `passed`: the cell a walk from another area crosses onto and steps off at
// once (the far end's own cell of a portal or door), on which it never ends. A zero width or height
// counts as 1. None when every neighbour is left out.
std::optional<I32Pair> find_adjacent_walkable_footprint(const GameWorld& world, std::int32_t x, std::int32_t y,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::string_view area, std::int32_t toward_x,
                                                        std::int32_t toward_y,
                                                        std::optional<I32Pair> reachable_from = std::nullopt,
                                                        std::optional<I32Pair> passed = std::nullopt);
// The same for the single cell (x, y).
std::optional<I32Pair> find_adjacent_walkable(const GameWorld& world, std::string_view area, std::int32_t x,
                                              std::int32_t y, std::int32_t toward_x, std::int32_t toward_y);

// A random non-blocking cell at most 2 steps away on each axis from the entity, never its own
// cell, that a walk from the entity's cell can reach (path_ruled_out): up to 15 draws of (dx, dy).
// None without `Position` or when every draw fails.
std::optional<I32Pair> pick_random_walkable(GameWorld& world, Entity entity);

// Removes the entity's `Blocking`, then works the block of every cell of its footprint (walked as
// for_each_footprint_cell walks it) out again from what still covers it (refresh_cell_block): a
// cell that another blocking footprint covers stays blocked. Movement costs are left alone.
void remove_blocking(GameWorld& world, Entity entity);

// The items a harvest, chop or mine ("harvest", "chop", "mine") of the entity yields: each line of
// its definition's list, kept when it has no chance or when its chance beats a fresh draw in
// [0, 1). Empty for another kind, an entity without `EntityType` or an unknown definition.
std::vector<MaterialCount> get_yields(GameWorld& world, Entity entity, std::string_view kind);

}  // namespace ormela::world
