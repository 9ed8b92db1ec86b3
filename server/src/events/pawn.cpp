/*
 * Gives new pawns their sight and keeps their energy account. Sight is settled once at creation,
 * while energy moves whenever a consume or recharge event arrives with its amount; entities
 * without `Pawn` are left alone throughout.
 */
#include "events/pawn.hpp"

#include <string>

#include "world/game_world.hpp"

namespace ormela::events::pawn {
namespace {

constexpr std::string_view kLabel = "Pawn";

}  // namespace

void on_create(GameWorld& world, Entity entity, world::Payload&) {
  // Existing `Eyes` are left as they are, so a pawn created with its own radius keeps it.
  if (world.ecs.has<Pawn>(entity) && !world.ecs.has<Eyes>(entity)) world.ecs.insert(entity, Eyes{kDefaultEyesRadius});
}

void on_consume_energy(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* spend = payload.get_if<world::ConsumeEnergyData>();
  if (spend == nullptr) return;
  // Nothing is clamped: spending 5 from an energy of 3 leaves -2.
  if (Pawn* state = world.ecs.get<Pawn>(entity)) state->energy -= spend->amount;
}

void on_recharge_energy(GameWorld& world, Entity entity, world::Payload& payload) {
  const auto* gain = payload.get_if<world::RechargeEnergyData>();
  if (gain == nullptr) return;
  if (Pawn* state = world.ecs.get<Pawn>(entity)) state->energy += gain->amount;
}

void register_handlers(world::Events& events) {
  events.on(world::Event::on_create, std::string(kLabel), on_create);
  events.on(world::Event::consume_energy, std::string(kLabel), on_consume_energy);
  events.on(world::Event::recharge_energy, std::string(kLabel), on_recharge_energy);
}

}  // namespace ormela::events::pawn
