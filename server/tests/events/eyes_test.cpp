/*
 * Calls the sense handler directly, on a world with an empty event table, and checks the sight it
 * writes into SenseCaps. A radius of zero is still sight and differs from having none.
 */
#include "events/eyes.hpp"

#include <gtest/gtest.h>

#include "world/game_world.hpp"

namespace ormela::events {
namespace eyes_test {

using world::Entity;
using world::Events;
using world::GameWorld;
using world::NoData;
using world::Payload;
using world::SenseCaps;

TEST(EyesBehaviourTest, SightIsTheRadiusOfTheEyesAndNoneWithoutThem) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity zero = world.store_entity(Pawn{}, Eyes{0});
  const Entity ten = world.store_entity(Pawn{}, Eyes{10});
  const Entity blind = world.store_entity(Pawn{});
  const std::vector<std::pair<Entity, std::optional<std::uint32_t>>> cases = {
      {zero, 0u}, {ten, 10u}, {blind, std::nullopt}};
  for (const auto& [e, sight] : cases) {
    SenseCaps caps;
    Payload payload(caps);
    eyes::on_gather_sense_caps(world, e, payload);
    EXPECT_EQ(caps.sight, sight);
  }
  // Nothing is expected of a foreign payload except that the call returns.
  NoData other;
  Payload wrong(other);
  eyes::on_gather_sense_caps(world, ten, wrong);
}

}  // namespace eyes_test
}  // namespace ormela::events
