#pragma once

// The client view of entities: one `SerializedEntity` per entity, the entities of an area and a
// player's colonists. Building a view reads the world and changes nothing.

#include <string_view>
#include <vector>

#include "msgpack_writer.hpp"
#include "serialized_entity.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::views {

using world::Entity;
using world::GameWorld;

// The view of one entity. Never fails: an entity without components (or one that no longer
// exists) gives a view with an empty id, no optional fields and no inventory slots.
SerializedEntity serialize_entity(const GameWorld& world, Entity entity);

// Writes the view of one entity straight from its components: the same bytes as writing
// `serialize_entity(world, entity)`, without building the view first.
void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity entity);
// The same, with the entity's registered id (empty when it has none) already looked up.
void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity entity, std::string_view id);

// Ask the memory system early for what `write_entity_view` will read of the entity, in two steps
// (each a hint only: neither changes anything nor fails). Entities written one after another from a
// large store sit far apart in memory, and each component read would otherwise wait for memory in
// turn. First the entity's components; then, once those are near, what they point to (id text,
// names, path legs, carried items).
void prefetch_entity_view(const GameWorld& world, Entity entity);
void prefetch_entity_view_contents(const GameWorld& world, Entity entity);

// The entities whose `Position` names the area exactly, in store order (those an area's view
// lists).
std::vector<Entity> entities_listed_in_area(const GameWorld& world, std::string_view area);

// Writes the views of the listed entities as one array, straight from their components.
void write_entity_views(MsgpackWriter& w, const GameWorld& world, const std::vector<Entity>& listed);

// The view of every entity whose `Position` names the area exactly, in store order. An entity
// queued for destruction is still listed until it is removed. Costs what the area holds.
std::vector<SerializedEntity> serialize_entities_in_area(const GameWorld& world, std::string_view area);

// The view of every pawn the player owns, in store order.
std::vector<SerializedEntity> serialize_colonists_for_player(const GameWorld& world, std::string_view player);

}  // namespace ormela::views
