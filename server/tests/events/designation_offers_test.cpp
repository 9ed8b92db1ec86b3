/*
 * Checks which jobs an idle pawn is offered for designated entities. Each case builds a fresh
 * world with two areas joined by a portal, places pawns in one and a designated item in the other,
 * and reads the list from testing::job_offers. Wander closes that list for these pawns, so a pawn
 * with nothing else to do still has one offer. The second test shows that a reservation withdraws
 * the offer.
 */
#include "events/designation_offers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace designation_offers_test {

using world::Entity;
using world::GameWorld;
using world::IdleOffer;

using world::JobType;

TEST(DesignationOffersTest, EachDesignationKindOffersItsJobToThePawnsOfItsOwnerAnywhereWithinReach) {
  struct Case {
    DesignationKind kind;
    JobType job;
    std::uint32_t priority;
    std::string_view category;
  };
  const std::vector<Case> cases = {
      {DesignationKind::Harvest, JobType::Harvest, 5, "Harvest"},
      {DesignationKind::Chop, JobType::Chop, 5, "Chop"},
      {DesignationKind::Mine, JobType::Mine, 5, "Mine"},
      {DesignationKind::Haul, JobType::Haul, 3, "Haul"},
  };
  for (const Case& c : cases) {
    GameWorld world(registry::Registry{}, testing::registered_behaviours());
    world.cartographer.create_map("map_a", 200, 200);
    world.cartographer.create_map("map_b", 200, 200);
    world.cartographer.add_portal("map_a", {0, 0}, "map_b", {0, 0});
    // Sight of a single cell, against 50 for the other pawn: the offer has to follow the owner and
    // not how far the pawn sees.
    const Entity ana = world.spawn_raw(Position{1, 1, "map_a"}, Pawn{}, Eyes{1}, Owner{"ana"}).first;
    const Entity bo = world.spawn_raw(Position{1, 1, "map_a"}, Pawn{}, Eyes{50}, Owner{"bo"}).first;
    const Entity blind = world.spawn_raw(Position{1, 1, "map_a"}, Pawn{}, Owner{"ana"}).first;
    // Taken away after the spawn, because a pawn spawned without naming Eyes still gets offers, as
    // the next test shows with its own pawn.
    world.ecs.remove<Eyes>(blind);
    // Far beyond sight, in another area: the owner's designation is known all the same. (A haul
    // is offered only with a stockpile to carry the item to.)
    world.spawn_raw(Position{150, 150, "map_b"}, Designated{c.kind, "ana"}, EntityType("Log"), ItemStack{1, 10});
    world.spawn_raw(Position{160, 160, "map_b"}, Zone{ZoneType::Stockpile, 2, 2, false}, Owner{"ana"});

    const std::vector<IdleOffer> offers = testing::job_offers(world, ana);
    ASSERT_EQ(offers.size(), 2u) << as_str(c.job);
    EXPECT_EQ(offers[0].job_type, c.job);
    EXPECT_EQ(offers[0].priority, c.priority);
    EXPECT_EQ(offers[0].work_category, std::optional<std::string_view>(c.category));
    // The offer names no target: its data is None, so the job has to find the designated entity
    // later.
    EXPECT_EQ(offers[0].data, world::JobData(world::job_data::None{}));
    EXPECT_EQ(offers[1].job_type, JobType::Wander);
    EXPECT_EQ(testing::job_offers(world, bo).size(), 1u) << "another owner's designation: Wander only";
    EXPECT_EQ(testing::job_offers(world, blind).size(), 1u) << "no sight: Wander only";
  }
}

TEST(DesignationOffersTest, AClaimedTargetIsNoLongerOffered) {
  GameWorld world(registry::Registry{}, testing::registered_behaviours());
  world.cartographer.create_map("map_a", 20, 20);
  const Entity ana = world.spawn_raw(Position{1, 1, "map_a"}, Pawn{}, Owner{"ana"}).first;
  const Entity rock = world.spawn_raw(Position{5, 5, "map_a"}, Designated{DesignationKind::Mine, "ana"}).first;
  EXPECT_EQ(testing::job_offers(world, ana).front().job_type, JobType::Mine);
  // The claim is the pawn's own, and even so the target is not offered to her again; Wander moves
  // to the front.
  world.reserve(rock, ana);
  EXPECT_EQ(testing::job_offers(world, ana).front().job_type, JobType::Wander);
}

}  // namespace designation_offers_test
}  // namespace ormela::events
