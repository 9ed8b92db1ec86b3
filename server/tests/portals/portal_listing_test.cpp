/*
 * Checks which portals a player is offered for linking and the status shown for each. Every test
 * builds a bare world, stores portals with hand-written offers, and compares the listing made for
 * one player with what is expected. The offers are set directly on the components, so combinations
 * can be tried that no sequence of orders has to produce first. Status is judged from the listing
 * player's side: the same portal can be free to one player and pending to another.
 */
#include "portals/portal_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::portals {
namespace portal_listing_test {

using world::Entity;

GameWorld make_world() { return GameWorld(registry::Registry{}, world::Events{}); }

struct PortalDesc {
  const char* id;
  const char* owner;
  Position at;
  std::string to_area;
  PendingPortalOffers offers;
};

// Registers the id after storing, because the listing leaves out entities without one.
Entity add_portal(GameWorld& world, const PortalDesc& desc) {
  const Entity e = world.store_entity(desc.at, Teleporter{desc.to_area, 0, 0, "Player Portal"}, PortalLink{true},
                                   Owner{desc.owner}, desc.offers);
  world.register_id(e, desc.id);
  return e;
}

TEST(PortalListingTest, OtherPlayersPortalsAreListedWithTheirStandingAsSeenByThePlayer) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_bob", 10, 10);
  // The padded name is expected back as "Bob Island". map_carl and map_dan get no display name,
  // and their rows show "carl" and "dan" instead.
  world.cartographer.set_display_name("map_bob", " Bob Island ");
  add_portal(world, {"mine1", "ann", {1, 1, "map_ann"}, "", {}});
  add_portal(world, {"mine2", "ann", {2, 1, "map_ann"}, "", {}});
  // Carries an offer from ann's mine1 too, yet must read Linked: an existing link outranks pending
  // offers.
  add_portal(world, {"linked", "bob", {3, 4, "map_bob"}, "map_carl", {{{"mine1", "ann"}}, std::nullopt}});
  // Offers run both ways between this portal and ann's. The incoming one decides, so the status is
  // PendingIncomingFromMe.
  add_portal(world, {"asked_by_me", "bob", {5, 6, "map_bob"}, "", {{{"x", "carl"}, {"mine2", "ann"}}, PortalOfferRef{"mine1", "ann"}}});
  add_portal(world, {"asking_me", "carl", {7, 8, "map_carl"}, "", {{}, PortalOfferRef{"mine2", "ann"}}});
  add_portal(world, {"asking_another", "carl", {0, 0, "map_carl"}, "", {{{"y", "dan"}}, PortalOfferRef{"y", "dan"}}});
  // Has no PendingPortalOffers component at all, which must count as having no offers.
  const Entity no_offers = world.store_entity(Position{9, 9, "map_dan"}, Teleporter{}, PortalLink{}, Owner{"dan"});
  world.register_id(no_offers, "bare");
  // Not listed: no registered id, not a player portal, or no teleporter.
  world.store_entity(Position{0, 0, "map_dan"}, Teleporter{}, PortalLink{}, Owner{"dan"});
  world.register_id(world.store_entity(Position{0, 0, "map_dan"}, Teleporter{}, Owner{"dan"}), "plain_teleporter");
  world.register_id(world.store_entity(Position{0, 0, "map_dan"}, PortalLink{}, Owner{"dan"}), "no_teleporter");

  // Vector equality also compares order, so the rows must come in the order the portals were
  // stored.
  const std::vector<PortalSummary> expected = {
      {"linked", "bob", "map_bob", "Bob Island", 3, 4, PortalStatus::Linked},
      {"asked_by_me", "bob", "map_bob", "Bob Island", 5, 6, PortalStatus::PendingIncomingFromMe},
      {"asking_me", "carl", "map_carl", "carl", 7, 8, PortalStatus::PendingOutgoingToMe},
      {"asking_another", "carl", "map_carl", "carl", 0, 0, PortalStatus::Free},
      {"bare", "dan", "map_dan", "dan", 9, 9, PortalStatus::Free},
  };
  EXPECT_EQ(list_available_portals(world, "ann"), expected);
}

TEST(PortalListingTest, OffersFromPortalsTheListingPlayerDoesNotOwnCountForNothing) {
  GameWorld world = make_world();
  // A portal of ann's without a position does not count as one of hers.
  const Entity unplaced = world.store_entity(Teleporter{}, PortalLink{}, Owner{"ann"});
  world.register_id(unplaced, "unplaced");
  add_portal(world, {"theirs", "bob", {1, 1, "map_bob"}, "", {{{"unplaced", "ann"}}, std::nullopt}});
  const std::vector<PortalSummary> listed = list_available_portals(world, "ann");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].status, PortalStatus::Free);
  // Bob's own portal is left out of his listing, and ann's has no position to be listed at.
  EXPECT_TRUE(list_available_portals(world, "bob").empty());
}

}  // namespace portal_listing_test
}  // namespace ormela::portals
