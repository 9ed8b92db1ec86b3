/*
 * Keeps the map's extra costs in step with entities that have both `MovementCost` and `Position`;
 * one lacking either is skipped. Creation can simply lay its cost over the footprint, but
 * destruction cannot simply erase it, so the same cells are recomputed instead.
 */
#include "events/movement_cost.hpp"

#include "world/footprint_marks.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::events::movement_cost {
namespace {

constexpr std::string_view kLabel = "MovementCost";

}  // namespace

void on_create(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() == nullptr) return;
  const MovementCost* cost = world.ecs.get<MovementCost>(entity);
  if (cost == nullptr) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  // Cost and position are copied out of the store, so the call below does not lean on component
  // pointers while it changes the world.
  const std::uint32_t value = cost->cost;
  const Position at = *pos;
  world::cost_footprint(world, at, world::entity_footprint(world, entity), value);
}

// A cell that something else costly still covers keeps the largest cost among them.
void on_destroy(GameWorld& world, Entity entity, world::Payload& payload) {
  if (payload.get_if<world::NoData>() == nullptr || !world.ecs.has<MovementCost>(entity)) return;
  const Position* pos = world.ecs.get<Position>(entity);
  if (pos == nullptr) return;
  const Position at = *pos;
  // The entity still has its components while this handler runs, so it is named here to be told
  // apart from the others covering these cells.
  world::refresh_footprint_costs(world, at, world::entity_footprint(world, entity), entity);
}

void register_handlers(world::Events& events) {
  events.on(world::Event::on_create, std::string(kLabel), on_create);
  events.on(world::Event::on_destroy, std::string(kLabel), on_destroy);
}

}  // namespace ormela::events::movement_cost
