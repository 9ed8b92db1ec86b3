/*
 * Keeps blocked cells in step with entities being created and destroyed. Both handlers act only on
 * a payload without data and an entity that has `Blocking` and a position; otherwise they leave
 * the cells alone.
 */
#include "events/blocking.hpp"

#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events::blocking {
namespace {

constexpr std::string_view kLabel = "Blocking";

}  // namespace

void on_create(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() == nullptr || !world.ecs.has<Blocking>(entity)) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  // A copy, so that the calls below do not depend on a pointer into the component store.
  const Position at = *pos;
  world::block_footprint(world, at, world::entity_footprint(world, entity));
}

// A cell that something else blocking still covers stays blocked.
void on_destroy(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() == nullptr || !world.ecs.has<Blocking>(entity)) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;
  // The entity still has its components here, so it is passed along to be told apart from whatever
  // else covers the cells.
  world::refresh_footprint_blocks(world, at, world::entity_footprint(world, entity), entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::on_create, std::string(kLabel), on_create);
  events.on(world::Event::on_destroy, std::string(kLabel), on_destroy);
}

}  // namespace ormela::events::blocking
