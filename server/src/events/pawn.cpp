#include "events/pawn.hpp"

#include <string>

#include "world/game_world.hpp"

namespace ormela::events::pawn {
namespace {

constexpr std::string_view kLabel = "Pawn";

}  // namespace

void on_create(GameWorld& world, Entity entity, Payload&) {
  if (world.ecs.has<Pawn>(entity) && !world.ecs.has<Eyes>(entity)) world.ecs.insert(entity, Eyes{kDefaultEyesRadius});
}

void on_consume_energy(GameWorld& world, Entity entity, Payload& payload) {
  const auto* spend = payload.get_if<ConsumeEnergyData>();
  if (spend == nullptr) return;
  if (Pawn* state = world.ecs.get<Pawn>(entity)) state->energy -= spend->amount;
}

void on_recharge_energy(GameWorld& world, Entity entity, Payload& payload) {
  const auto* gain = payload.get_if<RechargeEnergyData>();
  if (gain == nullptr) return;
  if (Pawn* state = world.ecs.get<Pawn>(entity)) state->energy += gain->amount;
}

void register_handlers(Events& events) {
  events.on(Event::on_create, std::string(kLabel), on_create);
  events.on(Event::consume_energy, std::string(kLabel), on_consume_energy);
  events.on(Event::recharge_energy, std::string(kLabel), on_recharge_energy);
}

}  // namespace ormela::events::pawn
