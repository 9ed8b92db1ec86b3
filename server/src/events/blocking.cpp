#include "events/blocking.hpp"

#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events::blocking {
namespace {

constexpr std::string_view kLabel = "Blocking";

void mark_footprint(GameWorld& world, Entity entity, bool blocked) {
  if (!world.ecs.has<Blocking>(entity)) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;
  world::for_each_footprint_cell(world.cartographer, at, world::entity_footprint(world, entity),
                                 [&](std::int32_t x, std::int32_t y) { world.cartographer.set_blocking(at.area, x, y, blocked); });
}

}  // namespace

void on_create(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() != nullptr) mark_footprint(world, entity, true);
}

// The cells are cleared even when another blocking entity still covers them.
void on_destroy(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() != nullptr) mark_footprint(world, entity, false);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::on_create, std::string(kLabel), on_create);
  events.on(world::Event::on_destroy, std::string(kLabel), on_destroy);
}

}  // namespace ormela::events::blocking
