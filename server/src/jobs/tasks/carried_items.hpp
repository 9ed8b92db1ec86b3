#pragma once

// What the carrying completions share: which items still count as being in the world, the
// inventory entries of one item, using an item up, and how log lines name an item.
//
// No unit is ever lost or made twice: an item that is gone, or whose destruction has been asked
// for this tick, is never picked up, put down, delivered or eaten, and an inventory entry that no
// longer names such an item is dropped when the pawn next tries to use it.

#include <optional>
#include <string>
#include <string_view>

#include "world/job_model.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::tasks {

using world::Entity;

// Whether the entity is in the store and not queued for destruction.
bool entity_is_live(const world::GameWorld& world, Entity entity);

// The live item registered under `id`, if any.
std::optional<Entity> live_item_by_id(const world::GameWorld& world, std::string_view id);

// Removes every entry equal to `id` from the pawn's inventory, the others keeping their order.
// Answers whether there was one.
bool remove_inventory_entries(world::GameWorld& world, Entity pawn, std::string_view id);

// Whether the pawn's inventory lists `id`.
bool inventory_lists(const world::GameWorld& world, Entity pawn, std::string_view id);

// An item whose last unit was used up: one still lying on the map goes through the world's
// two-phase destruction (its cell, its area's index and its removal sent to clients); a carried one,
// which left every view when it was picked up, is removed at once.
void use_up_item(world::GameWorld& world, Entity item);

// The start of an id as log lines show it: its first 8 characters (all of it when shorter), made
// safe for the log.
std::string log_id(std::string_view id);

}  // namespace ormela::jobs::tasks
