#pragma once

// Turning finished work into world state: a workshop's finished recipe puts its outputs on the
// cells around the workshop and moves its queue on; a planting site that has had all its work
// becomes the plant of its definition; and a spoiled item leaves every inventory that lists it.
// None of these fails: missing pieces end the operation quietly.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::items {

using world::Entity;
using world::GameWorld;

// The cells around a workshop's position in the order outputs try them: north, south, west,
// east, then north-west, north-east, south-west, south-east. Cells beyond the 32-bit range (which
// lie off every map) are left out.
std::vector<I32Pair> workshop_output_neighbors(std::int32_t x, std::int32_t y);

// The first cell around the workshop at (wx, wy) that does not block and can take `count` of
// `kind`: a cell with nothing counted on it, or one holding a stack of that kind with room for the
// whole count. None when no neighbour can.
std::optional<I32Pair> pick_workshop_output_tile(const GameWorld& world, std::string_view area, std::int32_t wx,
                                                 std::int32_t wy, const EntityType& kind, std::uint32_t count);

// Puts the recipe's outputs down at the workshop's cell like dropped items (merged into the stacks
// of their kind on it and its neighbours, the rest on the first free neighbour, else on the nearest
// cell farther out; only cells a walk from `worked_from`, the cell the crafter stood on, can reach,
// or without one those a walk to the workshop can reach), logging the cell used when it is none of
// the workshop's neighbours; removes the recipe's first queue entry, resets the delivered inputs
// and the work counters, and lifts a suspension. Nothing happens for an unknown recipe or a
// workshop without position.
void finalize_crafting(GameWorld& world, Entity workshop, std::string_view recipe_id,
                       std::optional<I32Pair> worked_from = std::nullopt);

// Turns the finished planting site into the plant of its definition, in place: same entity, id,
// position and owner; a plant that keeps blocking its cells has the loose items there moved beside
// it. Nothing happens for a site missing `EntityType`, `Plantable` or `Position`,
// or whose definition is unknown.
void finalize_planting(GameWorld& world, Entity site);

// Removes every occurrence of the item id from every inventory, marking those that held it.
void strip_item_from_all_inventories(GameWorld& world, std::string_view item_id);
// The same for many items in one pass over the inventories.
void strip_items_from_all_inventories(GameWorld& world, const std::unordered_set<std::string_view>& item_ids);

}  // namespace ormela::items
