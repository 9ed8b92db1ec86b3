/*
 * Checks that the wander handler, called directly for a pawn given nothing but Pawn, adds one
 * offer of priority 1 behind those already collected.
 */
#include "events/wander.hpp"

#include <gtest/gtest.h>

#include "world/game_world.hpp"

namespace ormela::events {
namespace wander_test {

using world::Entity;
using world::Events;
using world::GameWorld;
using world::GetJobOffersData;
using world::IdleOffer;
using world::Payload;

TEST(WanderOfferTest, EveryPawnIsOfferedToWanderAtTheLowestPriority) {
  GameWorld world(registry::Registry{}, Events{});
  const Entity bare = world.store_entity(Pawn{});
  GetJobOffersData asked;
  // An offer is already in the list, so the test can tell adding from replacing: the size must
  // become 2 with Wander at the back.
  asked.offers.push_back(IdleOffer{world::job_data::None{}, "Chop", 5, world::JobType::Chop});
  Payload payload(asked);
  wander::on_get_job_offers(world, bare, payload);
  ASSERT_EQ(asked.offers.size(), 2u);
  const IdleOffer& offer = asked.offers.back();
  EXPECT_EQ(offer.job_type, world::JobType::Wander);
  EXPECT_EQ(offer.priority, 1u);
  EXPECT_FALSE(offer.work_category.has_value());
  EXPECT_EQ(offer.data, world::JobData(world::job_data::None{}));
}

}  // namespace wander_test
}  // namespace ormela::events
