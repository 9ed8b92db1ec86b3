/*
 * Calls the pawn handlers directly in worlds with an empty event table, so no other handler can
 * affect the result. The tests cover energy moving by the payload's amount, wrong payloads and
 * entities without Pawn being left alone, and new pawns receiving eyes if they have none. Energy
 * changes and default eyes are both expected to leave the dirty set empty.
 */
#include "events/pawn.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "world/game_world.hpp"

namespace ormela::events {
namespace pawn_test {

using world::ConsumeEnergyData;
using world::Entity;
using world::Events;
using world::GameWorld;
using world::NoData;
using world::Payload;
using world::RechargeEnergyData;

TEST(PawnBehaviourTest, EnergyMovesByTheAmountWithoutBoundsAndUnmarked) {
  struct Case {
    double start;
    bool consume;
    double amount;
    double after;
  };
  // The second row starts at -100.0 and still sinks to -200.0, so there is no floor at zero; the
  // last row shows that even 1e9 meets no ceiling.
  const std::vector<Case> cases = {
      {0.0, true, 100.0, -100.0}, {-100.0, true, 100.0, -200.0}, {-1.0, false, 20.0, 19.0}, {1e9, false, 20.0, 1e9 + 20.0}};
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, Events{});
    const Entity e = world.store_entity(Pawn{c.start, "Idle"});
    ConsumeEnergyData spend{c.amount};
    RechargeEnergyData gain{c.amount};
    // A payload refers to the struct it was built from, so both structs are named locals that
    // outlive the handler call.
    Payload payload = c.consume ? Payload(spend) : Payload(gain);
    (c.consume ? pawn::on_consume_energy : pawn::on_recharge_energy)(world, e, payload);
    EXPECT_DOUBLE_EQ(world.ecs.get<Pawn>(e)->energy, c.after) << c.start;
    EXPECT_TRUE(world.dirty.empty());
  }
}

TEST(PawnBehaviourTest, EnergyHandlersIgnoreOtherPayloadsAndNonPawns) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity pawn = world.store_entity(Pawn{5.0, ""});
  RechargeEnergyData gain{20.0};
  Payload wrong(gain);
  // The handler goes by the payload's type: a recharge of 20.0 handed to the consume handler must
  // leave 5.0, not turn it into -15.0 or 25.0.
  pawn::on_consume_energy(world, pawn, wrong);
  EXPECT_DOUBLE_EQ(world.ecs.get<Pawn>(pawn)->energy, 5.0);
  const Entity rock = world.ecs.spawn(Owner{"x"});
  ConsumeEnergyData spend{100.0};
  Payload right(spend);
  pawn::on_consume_energy(world, rock, right);
  EXPECT_FALSE(world.ecs.has<Pawn>(rock));
}

TEST(PawnBehaviourTest, ANewPawnWithoutEyesGetsDefaultSight) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity blind = world.store_entity(Pawn{});
  // An explicit radius must survive creation; the default is for pawns that have no Eyes at all.
  const Entity sighted = world.store_entity(Pawn{}, Eyes{50});
  const Entity rock = world.ecs.spawn(Owner{"x"});
  NoData none;
  Payload payload(none);
  for (const Entity e : {blind, sighted, rock}) pawn::on_create(world, e, payload);
  EXPECT_EQ(world.ecs.get<Eyes>(blind)->radius_tiles, pawn::kDefaultEyesRadius);
  EXPECT_EQ(world.ecs.get<Eyes>(sighted)->radius_tiles, 50u);
  EXPECT_FALSE(world.ecs.has<Eyes>(rock));
  EXPECT_TRUE(world.dirty.empty());
}

}  // namespace pawn_test
}  // namespace ormela::events
