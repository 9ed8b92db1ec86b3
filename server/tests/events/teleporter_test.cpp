/*
 * Checks what destroying a portal does to the rest of the network: its edge on the map, the
 * partner portal at the other end, and pending offers that name it. Each test builds a portal with
 * its surroundings, destroys it through the world so that the registered teleporter handlers run,
 * and then inspects what is left. Decoys such as a second edge, a bystander's offers and lookalike
 * portals show that the clean-up stays narrow.
 */
#include "events/teleporter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/behaviours.hpp"
#include "world/game_world.hpp"

namespace ormela::events {
namespace teleporter_test {

using world::Entity;

using world::GameWorld;
using world::PortalEdge;

// The first three flags shape the portal before it is destroyed; the last three say what must be
// seen afterwards.
struct PortalCase {
  const char* name;
  bool linked;         // the destroyed portal has PortalLink
  bool has_target;     // its Teleporter names the partner's cell (else its to_area is empty)
  bool has_id;         // it is registered under an id
  bool edge_removed;   // its portal edge is gone afterwards
  bool partner_reset;  // the partner became a free player portal
  bool offers_gone;    // offers naming it were withdrawn
};

TEST(TeleporterTest, ADestroyedPortalLeavesTheNetworkAsItsLinkStateSays) {
  // The outcomes follow from the flags. Without a target there is no partner to find, so the edge
  // stays; without a link the edge goes but the partner and the offers are left alone. Without an
  // id the offers cannot be matched, as they name a portal by id.
  const std::vector<PortalCase> cases = {
      {"linked player portal", true, true, true, true, true, true},
      {"unlinked player portal", true, false, true, false, false, true},
      {"teleporter without a link", false, true, true, true, false, false},
      {"linked portal without an id", true, true, false, true, true, false},
  };
  for (const PortalCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld world = testing::world_with_behaviours(teleporter::register_handlers);

    const Teleporter to_partner{c.has_target ? "map_b" : "", c.has_target ? 2 : 0, c.has_target ? 2 : 0, "Go to b"};
    const Entity portal = world.store_entity(Position{1, 1, "map_a"}, to_partner);
    if (c.linked) world.ecs.insert(portal, PortalLink{true});
    std::string portal_id = "portal-a";
    if (c.has_id) world.register_id(portal, portal_id);

    const Teleporter back{"map_a", 1, 1, "Go to a"};
    auto [partner, partner_id] = world.spawn_raw(Position{2, 2, "map_b"}, back, PortalLink{true});
    // Added from the partner's side, so removal has to find the edge whichever end is named first.
    world.cartographer.add_portal("map_b", {2, 2}, "map_a", {1, 1});
    // A second edge from the same cell that leads elsewhere. It must survive in each case, which
    // is why one edge is left after a removal and not none.
    world.cartographer.add_portal("map_a", {1, 1}, "map_c", {0, 0});

    const PortalOfferRef naming{portal_id, "ann"};
    const PortalOfferRef other{"portal-z", "bob"};
    auto [holder, holder_id] =
        world.spawn_raw(Position{0, 0, "map_c"}, PendingPortalOffers{{other, naming, naming}, naming});
    auto [bystander, bystander_id] = world.spawn_raw(Position{0, 1, "map_c"}, PendingPortalOffers{{other}, other});
    // From here on a mark can come just from the destruction.
    world.dirty.clear();

    world.destroy_entity(portal);

    const std::vector<PortalEdge> remaining = world.cartographer.portals();
    ASSERT_EQ(remaining.size(), c.edge_removed ? 1u : 2u);
    EXPECT_EQ(remaining.back().area_b, "map_c");

    const Teleporter* after = world.ecs.get<Teleporter>(partner);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(*after, (c.partner_reset ? Teleporter{"", 0, 0, "Player Portal"} : back));
    // The partner keeps its PortalLink when it is reset, so it remains a player portal that can be
    // linked again.
    EXPECT_TRUE(world.ecs.has<PortalLink>(partner));
    EXPECT_EQ(world.dirty.contains(partner), c.partner_reset);

    const PendingPortalOffers* offers = world.ecs.get<PendingPortalOffers>(holder);
    ASSERT_NE(offers, nullptr);
    if (c.offers_gone) {
      EXPECT_EQ(*offers, (PendingPortalOffers{{other}, std::nullopt}));
    } else {
      EXPECT_EQ(*offers, (PendingPortalOffers{{other, naming, naming}, naming}));
    }
    // The holder is marked just when its offers changed; the bystander, whose offers name another
    // portal, is neither changed nor marked.
    EXPECT_EQ(world.dirty.contains(holder), c.offers_gone);
    EXPECT_EQ(*world.ecs.get<PendingPortalOffers>(bystander), (PendingPortalOffers{{other}, other}));
    EXPECT_FALSE(world.dirty.contains(bystander));
  }
}

TEST(TeleporterTest, OnlyThePortalThatPointsBackIsReset) {
  GameWorld world = testing::world_with_behaviours(teleporter::register_handlers);
  auto [portal, portal_id] =
      world.spawn_raw(Position{1, 1, "map_a"}, Teleporter{"map_b", 2, 2, "Go to b"}, PortalLink{true});
  const Teleporter elsewhere{"map_x", 9, 9, "Go to x"};
  // On the destination cell, made before the partner: a building's door, and a player portal
  // linked somewhere else. Neither is the partner.
  auto [door, door_id] = world.spawn_raw(Position{2, 2, "map_b"}, elsewhere);
  auto [other_portal, other_portal_id] = world.spawn_raw(Position{2, 2, "map_b"}, elsewhere, PortalLink{true});
  // This one does point back at the destroyed portal, but it stands on (3, 2) and not on the
  // destination cell (2, 2), so it must be left as it is.
  auto [beside, beside_id] = world.spawn_raw(Position{3, 2, "map_b"}, Teleporter{"map_a", 1, 1, "Go to a"},
                                             PortalLink{true});
  // The real partner is created last, so a search that settled for the first teleporter on the
  // cell would pick the door instead.
  auto [partner, partner_id] =
      world.spawn_raw(Position{2, 2, "map_b"}, Teleporter{"map_a", 1, 1, "Go to a"}, PortalLink{true});

  world.destroy_entity(portal);

  EXPECT_EQ(*world.ecs.get<Teleporter>(door), elsewhere);
  EXPECT_EQ(*world.ecs.get<Teleporter>(other_portal), elsewhere);
  EXPECT_EQ(*world.ecs.get<Teleporter>(beside), (Teleporter{"map_a", 1, 1, "Go to a"}));
  EXPECT_EQ(*world.ecs.get<Teleporter>(partner), (Teleporter{"", 0, 0, "Player Portal"}));
}

}  // namespace teleporter_test
}  // namespace ormela::events
