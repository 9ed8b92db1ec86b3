/*
 * Drives the linking of player portals from offer to break and checks the components, the listing
 * and the cartographer's edges along the way. An offer is written on both portals, accepting it
 * gives both teleporters a destination, and an edge for pathfinding exists only while the pair is
 * linked and both ends are open. Tests that need a link therefore offer first and accept second.
 * Islands supplies three working portals for the flows that succeed, while Odd supplies entities
 * with a part missing, so that each refusal can be provoked and shown to change nothing.
 */
#include "portals/portals.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "world/pathfinding.hpp"
#include "building/construction_completion.hpp"
#include "world/game_world.hpp"
#include "portals/portal_listing.hpp"

namespace ormela::portals {
namespace portals_test {

using world::PortalEdge;
using world::Refused;

constexpr std::uint32_t kMapSide = 12;

// Folds a result into one string, so that success and refusals can share a column in the tables
// below. Success reads "ok".
std::string text_of(const Result<Done>& result) {
  if (const Refused* r = std::get_if<Refused>(&result)) return r->message;
  return "ok";
}

// Three players, each with an island and one player portal on it.
struct Islands {
  GameWorld world{registry::Registry{}, world::Events{}};
  std::map<std::string, std::string> portal;  // owner -> portal id
  std::optional<Entity> door;                  // a building's door on bob's portal cell

  // With `bob_door`, a plain teleporter stands on bob's portal cell, made before any portal.
  explicit Islands(std::optional<Teleporter> bob_door = std::nullopt) {
    // Runs before the loop creates map_bob; the position merely names the area. Keep it first,
    // since the door has to precede bob's portal in the store.
    if (bob_door) door = world.spawn_raw(Position{7, 7, "map_bob"}, *bob_door).first;
    const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> places = {
        {"ann", 5, 5}, {"bob", 7, 7}, {"cat", 3, 3}};
    for (const auto& [owner, x, y] : places) {
      const std::string area = "map_" + owner;
      world.cartographer.create_map(area, kMapSide, kMapSide);
      // The display name ends up in the label of whatever links here, such as "Go to ann's
      // Island".
      world.cartographer.set_display_name(area, owner + "'s Island");
      const Entity e = building::spawn_building_portal(world, area, x, y, owner);
      // Tests refer to portals by owner and look the id up here, because the portal functions take
      // string ids, not entities.
      portal[owner] = *world.get_string_id(e);
    }
  }

  // Looks the entity up anew on each call. An owner other than ann, bob or cat makes at() throw.
  Entity entity(const std::string& owner) const { return *world.entity_by_id(portal.at(owner)); }
  const Teleporter& teleporter(const std::string& owner) const { return *world.ecs.get<Teleporter>(entity(owner)); }
  // Dereferences without a check, so it relies on the spawned portal carrying a
  // PendingPortalOffers component.
  const PendingPortalOffers& offers(const std::string& owner) const {
    return *world.ecs.get<PendingPortalOffers>(entity(owner));
  }

  // How `viewer` sees each other player's portal in the listing: owner -> status text.
  std::map<std::string, std::string> listing(const std::string& viewer) const {
    std::map<std::string, std::string> out;
    for (const PortalSummary& s : list_available_portals(world, viewer)) {
      // Keyed by owner, which works because each player has a single portal here. A second one
      // would overwrite the first.
      out[s.owner_player_id] = std::string(as_str(s.status));
    }
    return out;
  }
};

// The steps share one world and each starts from what the previous ones left, so a step cannot be
// moved or removed without working out the later rows again.
TEST(PortalsTest, LinkLifeCycleStepByStep) {
  Islands isl;
  using Op = std::function<Result<Done>(Islands&)>;
  // Each of these helpers returns an operation to be run later. The names are captured by copy
  // because the helper's parameters are gone by then, and portal ids are looked up when the step
  // runs.
  auto offer = [](std::string by, std::string from, std::string to) -> Op {
    return [=](Islands& i) { return offer_portal_link(i.world, by, i.portal.at(from), i.portal.at(to)); };
  };
  auto cancel = [](std::string by, std::string from) -> Op {
    return [=](Islands& i) { return cancel_portal_offer(i.world, by, i.portal.at(from)); };
  };
  auto accept = [](std::string by, std::string mine, std::string from) -> Op {
    return [=](Islands& i) { return accept_portal_link(i.world, by, i.portal.at(mine), i.portal.at(from)); };
  };
  auto reject = [](std::string by, std::string mine, std::string from) -> Op {
    return [=](Islands& i) { return reject_portal_link(i.world, by, i.portal.at(mine), i.portal.at(from)); };
  };
  auto brk = [](std::string by, std::string which) -> Op {
    return [=](Islands& i) { return break_portal_link(i.world, by, i.portal.at(which)); };
  };
  auto open = [](std::string by, std::string which, bool is_open) -> Op {
    return [=](Islands& i) { return set_portal_open(i.world, by, i.portal.at(which), is_open); };
  };

  // One row holds the operation, its result text, the status seen from three sides, and the number
  // of edges the cartographer has afterwards.
  struct Step {
    std::string what;
    Op op;
    std::string result;
    std::string ann_sees_bob;
    std::string bob_sees_ann;
    std::string cat_sees_bob;
    std::size_t edges;
  };
  // Reading the first row: ann's offer stands in bob's incoming list, so she sees his portal as
  // PendingIncomingFromMe, he sees hers as PendingOutgoingToMe, and to cat it is still Free.
  // Later, accepting ann also drops cat's offer, which does not come back when the link is broken.
  // The edge count follows both flags: 1 after accepting, 0 when ann closes, still 0 when she
  // reopens while bob is closed, and 1 once bob opens too.
  const std::vector<Step> steps = {
      {"ann offers to bob", offer("ann", "ann", "bob"), "ok", "PendingIncomingFromMe", "PendingOutgoingToMe", "Free", 0},
      {"a second offer from ann", offer("ann", "ann", "cat"), "Source portal already has a pending offer",
       "PendingIncomingFromMe", "PendingOutgoingToMe", "Free", 0},
      {"cat offers to bob too", offer("cat", "cat", "bob"), "ok", "PendingIncomingFromMe", "PendingOutgoingToMe",
       "PendingIncomingFromMe", 0},
      {"bob rejects cat", reject("bob", "bob", "cat"), "ok", "PendingIncomingFromMe", "PendingOutgoingToMe", "Free", 0},
      {"bob rejects cat again", reject("bob", "bob", "cat"), "No matching incoming offer", "PendingIncomingFromMe",
       "PendingOutgoingToMe", "Free", 0},
      {"ann cancels", cancel("ann", "ann"), "ok", "Free", "Free", "Free", 0},
      {"ann cancels again", cancel("ann", "ann"), "No pending offer to cancel", "Free", "Free", "Free", 0},
      {"bob accepts a withdrawn offer", accept("bob", "bob", "ann"), "No matching incoming offer", "Free", "Free",
       "Free", 0},
      {"ann offers again", offer("ann", "ann", "bob"), "ok", "PendingIncomingFromMe", "PendingOutgoingToMe", "Free", 0},
      {"cat offers to bob again", offer("cat", "cat", "bob"), "ok", "PendingIncomingFromMe", "PendingOutgoingToMe",
       "PendingIncomingFromMe", 0},
      {"bob accepts ann", accept("bob", "bob", "ann"), "ok", "Linked", "Linked", "Linked", 1},
      {"linked ann offers to cat", offer("ann", "ann", "cat"), "source portal is already linked", "Linked", "Linked",
       "Linked", 1},
      {"cat offers to linked bob", offer("cat", "cat", "bob"), "Target portal is already linked", "Linked", "Linked",
       "Linked", 1},
      {"ann closes her end", open("ann", "ann", false), "ok", "Linked", "Linked", "Linked", 0},
      {"bob closes his end", open("bob", "bob", false), "ok", "Linked", "Linked", "Linked", 0},
      {"ann opens, bob still closed", open("ann", "ann", true), "ok", "Linked", "Linked", "Linked", 0},
      {"bob opens", open("bob", "bob", true), "ok", "Linked", "Linked", "Linked", 1},
      {"bob opens again", open("bob", "bob", true), "ok", "Linked", "Linked", "Linked", 1},
      {"ann closes bob's end", open("ann", "bob", false), "Not your portal", "Linked", "Linked", "Linked", 1},
      {"cat breaks bob's link", brk("cat", "bob"), "Not your portal", "Linked", "Linked", "Linked", 1},
      {"bob breaks", brk("bob", "bob"), "ok", "Free", "Free", "Free", 0},
      {"ann breaks again", brk("ann", "ann"), "Portal is not linked", "Free", "Free", "Free", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A mismatch does not stop the loop, so failures in later steps may just follow from the first
    // one.
    EXPECT_EQ(text_of(step.op(isl)), step.result);
    auto ann = isl.listing("ann");
    auto bob = isl.listing("bob");
    auto cat = isl.listing("cat");
    // Indexing a missing owner yields an empty string, so a portal absent from the listing shows
    // up as a mismatch instead of an exception.
    EXPECT_EQ(ann["bob"], step.ann_sees_bob);
    EXPECT_EQ(bob["ann"], step.bob_sees_ann);
    EXPECT_EQ(cat["bob"], step.cat_sees_bob);
    EXPECT_FALSE(ann.contains("ann"));  // a player's own portals are never listed
    EXPECT_EQ(isl.world.cartographer.portals().size(), step.edges);
  }
}

TEST(PortalsTest, OfferIsWrittenOnBothSides) {
  Islands isl;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  // A portal has at most one outgoing offer but a list of incoming ones. Each side names the other
  // portal's id together with its owner.
  EXPECT_EQ(isl.offers("ann").outgoing, (PortalOfferRef{isl.portal["bob"], "bob"}));
  EXPECT_EQ(isl.offers("bob").incoming, (std::vector<PortalOfferRef>{{isl.portal["ann"], "ann"}}));
  // Both portals changed, so both must be marked dirty, not just the one that made the offer.
  EXPECT_TRUE(isl.world.dirty.contains(isl.entity("ann")));
  EXPECT_TRUE(isl.world.dirty.contains(isl.entity("bob")));
}

// The three offers form a ring, so each portal has one outgoing and one incoming offer when bob
// accepts. Clearing just the accepted pair would leave traces on all three.
TEST(PortalsTest, AcceptingLinksBothEndsAndWithdrawsEveryOtherOffer) {
  Islands isl;
  // ann -> bob, cat -> ann, and bob's own offer to cat: all but ann's are withdrawn by the link.
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "cat", isl.portal["cat"], isl.portal["ann"])), "ok");
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["cat"])), "ok");
  // The offers above have marked portals dirty already. Clearing here leaves only the marks made
  // by accepting, and cat must be among them although she is no end of the link.
  isl.world.dirty.clear();

  ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  // Each end gets the other's area and cell, with a label built from the display name of the
  // destination map.
  EXPECT_EQ(isl.teleporter("bob"), (Teleporter{"map_ann", 5, 5, "Go to ann's Island"}));
  EXPECT_EQ(isl.teleporter("ann"), (Teleporter{"map_bob", 7, 7, "Go to bob's Island"}));
  for (const std::string owner : {"ann", "bob", "cat"}) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(isl.offers(owner), PendingPortalOffers{});
    EXPECT_TRUE(isl.world.dirty.contains(isl.entity(owner)));
  }
  EXPECT_TRUE(isl.world.ecs.get<PortalLink>(isl.entity("ann"))->is_open);  // linking leaves the flags alone
  ASSERT_EQ(isl.world.cartographer.portals().size(), 1u);
  const PortalEdge& edge = isl.world.cartographer.portals()[0];
  // The edge is stored from the accepting side, bob's, towards ann's. Code that removes it cannot
  // assume that its own end comes first.
  EXPECT_EQ(edge, (PortalEdge{"map_bob", {7, 7}, "map_ann", {5, 5}}));
}

TEST(PortalsTest, AcceptingWithOneEndClosedAddsNoEdgeUntilItOpens) {
  Islands isl;
  // An unlinked portal can be closed too, and the flag persists until the link is made.
  ASSERT_EQ(text_of(set_portal_open(isl.world, "ann", isl.portal["ann"], false)), "ok");
  EXPECT_TRUE(isl.world.cartographer.portals().empty());  // unlinked: no edge to touch
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  // The link itself is complete although one end is closed; only the edge is held back.
  EXPECT_EQ(isl.teleporter("bob").to_area, "map_ann");
  EXPECT_TRUE(isl.world.cartographer.portals().empty());
  // Opening the last closed end is what adds the edge, with no second accept.
  ASSERT_EQ(text_of(set_portal_open(isl.world, "ann", isl.portal["ann"], true)), "ok");
  EXPECT_EQ(isl.world.cartographer.portals().size(), 1u);
}

// Runs once for each end as the breaker, each time in a new world. The stored edge has one
// direction, so one of the two passes has to remove it from its far side.
TEST(PortalsTest, BreakingRemovesTheEdgeWhicheverWayItWasStoredAndKeepsFlags) {
  for (const std::string breaker : {"ann", "bob"}) {
    SCOPED_TRACE(breaker);
    Islands isl;
    ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
    ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
    // Closing and reopening takes the edge out and puts it back, so the break below meets an edge
    // written by set_portal_open instead of by accepting.
    ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], false)), "ok");
    ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], true)), "ok");
    ASSERT_EQ(isl.world.cartographer.portals().size(), 1u);

    ASSERT_EQ(text_of(break_portal_link(isl.world, breaker, isl.portal[breaker])), "ok");
    EXPECT_TRUE(isl.world.cartographer.portals().empty());
    for (const std::string owner : {"ann", "bob"}) {
      // Breaking resets both teleporters, whichever end asked for it, to the unlinked state with
      // the "Player Portal" label.
      EXPECT_EQ(isl.teleporter(owner), (Teleporter{"", 0, 0, "Player Portal"}));
      EXPECT_TRUE(isl.world.ecs.get<PortalLink>(isl.entity(owner))->is_open);
    }
  }
}

TEST(PortalsTest, APawnPathCrossesAnOpenLinkOnly) {
  Islands isl;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  // Captures by reference, so each call searches the cartographer's edges as they stand at that
  // moment.
  const auto walk = [&] {
    return world::find_multi_area_path("map_ann", {1, 1}, "map_bob", {10, 10}, isl.world.cartographer);
  };
  const std::vector<AreaStep> open_path = walk();
  // One leg per area: the first ends on ann's portal at (5, 5), the second at the goal (10, 10) on
  // bob's map. The assertion also guards the indexing below.
  ASSERT_EQ(open_path.size(), 2u);
  EXPECT_EQ(open_path[0].area, "map_ann");
  EXPECT_EQ(open_path[0].steps.back(), (I32Pair{5, 5}));
  EXPECT_EQ(open_path[1].area, "map_bob");
  EXPECT_EQ(open_path[1].steps.back(), (I32Pair{10, 10}));

  ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], false)), "ok");
  // One closed end is enough to cut the route, because this edge is the sole connection between
  // the two maps.
  EXPECT_TRUE(walk().empty());
  ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], true)), "ok");
  EXPECT_FALSE(walk().empty());
  ASSERT_EQ(text_of(break_portal_link(isl.world, "ann", isl.portal["ann"])), "ok");
  EXPECT_TRUE(walk().empty());
}

TEST(PortalsTest, RejectClearsTheOfferersOfferOnlyWhenItStillPointsHere) {
  Islands isl;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  // The offer is withdrawn from ann's side only, so bob's incoming list still names it while ann
  // offers elsewhere.
  isl.world.ecs.get<PendingPortalOffers>(isl.entity("ann"))->outgoing = PortalOfferRef{isl.portal["cat"], "cat"};
  // The refusal check reads bob's incoming list, which still names ann, so rejecting succeeds. Her
  // outgoing offer by now names cat's portal, and clearing it without comparing the target would
  // lose an offer bob has no part in.
  ASSERT_EQ(text_of(reject_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  EXPECT_TRUE(isl.offers("bob").incoming.empty());
  EXPECT_EQ(isl.offers("ann").outgoing, (PortalOfferRef{isl.portal["cat"], "cat"}));
}

TEST(PortalsTest, ScrubbingADestroyedPortalWithdrawsEveryOfferNamingIt) {
  Islands isl;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  // Bob's portal is now named on two sides, as the target in ann's outgoing offer and as the
  // source in cat's incoming list. The scrub has to find both.
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["cat"])), "ok");
  isl.world.dirty.clear();

  // Takes the id, not the entity, since offers refer to portals by id. Bob's entity still exists
  // here, which lets the test check that it is not marked dirty.
  scrub_portal_offers_globally(isl.world, isl.portal["bob"]);
  EXPECT_FALSE(isl.offers("ann").outgoing.has_value());
  EXPECT_TRUE(isl.offers("cat").incoming.empty());
  EXPECT_TRUE(isl.world.dirty.contains(isl.entity("ann")));
  EXPECT_TRUE(isl.world.dirty.contains(isl.entity("cat")));
  EXPECT_FALSE(isl.world.dirty.contains(isl.entity("bob")));  // bob's lists name nothing destroyed
  // Ann's portal is free to offer again: nothing of the old offer is left to cancel.
  EXPECT_EQ(text_of(cancel_portal_offer(isl.world, "ann", isl.portal["ann"])), "No pending offer to cancel");
}

// Accepting has already added the edge, and the loop applies it four more times, twice from each
// end. The count stays at 1 only if an edge stored in the opposite direction is recognised as the
// same one.
TEST(PortalsTest, ApplyingTheEdgeTwiceOrFromBothEndsLeavesOneEdge) {
  Islands isl;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  for (int i = 0; i < 2; ++i) {
    apply_portal_edge(isl.world, isl.entity("ann"));
    apply_portal_edge(isl.world, isl.entity("bob"));
  }
  EXPECT_EQ(isl.world.cartographer.portals().size(), 1u);
  // The partner can be found from either end, whichever side accepted.
  EXPECT_EQ(find_portal_partner(isl.world, isl.entity("ann")), isl.entity("bob"));
  EXPECT_EQ(find_portal_partner(isl.world, isl.entity("bob")), isl.entity("ann"));
  EXPECT_FALSE(find_portal_partner(isl.world, isl.entity("cat")).has_value());  // not linked
  // A link whose far end has no player portal counts that end as open.
  const auto [plain, plain_id] = isl.world.spawn_raw(Position{1, 1, "map_cat"}, Teleporter{"map_ann", 0, 0, "Go"},
                                                     PortalLink{false});
  // The link's own flag is closed, so a true result must come from the far end, (0, 0) on map_ann,
  // where no portal stands.
  EXPECT_TRUE(partner_is_open(isl.world, plain));
}

TEST(PortalsTest, ADoorOnALinkedCellIsNeverTakenForThePartner) {
  // A building's door on bob's portal cell, made first, so a look-up of that cell in store order
  // meets it before bob's portal.
  const Teleporter door{"interior_bob", 2, 2, "Enter"};
  Islands isl(door);
  // Filled because the constructor was given a door; without one the optional would be empty.
  const Entity door_entity = *isl.door;
  ASSERT_EQ(text_of(offer_portal_link(isl.world, "ann", isl.portal["ann"], isl.portal["bob"])), "ok");
  ASSERT_EQ(text_of(accept_portal_link(isl.world, "bob", isl.portal["bob"], isl.portal["ann"])), "ok");
  ASSERT_EQ(isl.world.cartographer.portals().size(), 1u);

  // Closing and opening bob's end moves the edge; the door plays no part.
  ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], false)), "ok");
  EXPECT_TRUE(isl.world.cartographer.portals().empty());
  ASSERT_EQ(text_of(set_portal_open(isl.world, "bob", isl.portal["bob"], true)), "ok");
  EXPECT_EQ(isl.world.cartographer.portals().size(), 1u);

  // Ann's end has to find its partner through the cell (7, 7), where the door stands too. Taking
  // the door for the partner would reset the door and leave bob's portal linked to ann.
  ASSERT_EQ(text_of(break_portal_link(isl.world, "ann", isl.portal["ann"])), "ok");
  EXPECT_EQ(isl.teleporter("bob"), (Teleporter{"", 0, 0, "Player Portal"}));
  EXPECT_EQ(isl.teleporter("ann"), (Teleporter{"", 0, 0, "Player Portal"}));
  // The door still leads to its interior, so neither linking nor breaking wrote to it.
  EXPECT_EQ(*isl.world.ecs.get<Teleporter>(door_entity), door);
}

// Entities that each lack one thing a player portal needs, plus ann's and bob's good portals.
struct Odd {
  GameWorld world{registry::Registry{}, world::Events{}};
  // An ordered map, so state() walks the entities in the same sequence each time and two snapshots
  // can be compared as text.
  std::map<std::string, std::string> id;

  template <class... Cs>
  void add(const std::string& name, Cs... cs) {
    // Keeps just the string id of the new entity, since the operations under test take ids.
    id[name] = world.create_entity(std::move(cs)...).second;
  }

  Odd() {
    world.cartographer.create_map("map_ann", 8, 8);
    world.cartographer.create_map("map_bob", 8, 8);
    const Teleporter free_tp{"", 0, 0, "Player Portal"};
    // Points at bob's cell, but bob's own teleporter stays free. To be refused as linked, a portal
    // needs no partner that links back.
    const Teleporter linked_tp{"map_bob", 1, 1, "Go to bob"};
    add("ann", Position{1, 1, "map_ann"}, Owner{"ann"}, PortalLink{true}, free_tp, PendingPortalOffers{});
    add("bob", Position{1, 1, "map_bob"}, Owner{"bob"}, PortalLink{true}, free_tp, PendingPortalOffers{});
    add("unowned", Position{2, 1, "map_ann"}, PortalLink{true}, free_tp, PendingPortalOffers{});
    // A plain teleporter with an owner but no PortalLink, which is what makes it "Not a player
    // portal".
    add("door", Position{3, 1, "map_ann"}, Owner{"ann"}, free_tp);
    add("no_teleporter", Position{4, 1, "map_ann"}, Owner{"ann"}, PortalLink{true}, PendingPortalOffers{});
    add("no_offers", Position{5, 1, "map_ann"}, Owner{"ann"}, PortalLink{true}, free_tp);
    add("linked", Position{6, 1, "map_ann"}, Owner{"ann"}, PortalLink{true}, linked_tp, PendingPortalOffers{});
    add("bob_linked", Position{2, 2, "map_bob"}, Owner{"bob"}, PortalLink{true}, linked_tp, PendingPortalOffers{});
    add("bob_no_teleporter", Position{3, 2, "map_bob"}, Owner{"bob"}, PortalLink{true}, PendingPortalOffers{});
    // Complete except for a position. These three get past the earlier checks and reach the
    // refusals about a missing position.
    add("nowhere", Owner{"ann"}, PortalLink{true}, free_tp, PendingPortalOffers{});
    add("bob_nowhere", Owner{"bob"}, PortalLink{true}, free_tp, PendingPortalOffers{});
    add("nowhere_linked", Owner{"ann"}, PortalLink{true}, linked_tp, PendingPortalOffers{});
  }

  // The id of a named entity; any other text stands for itself (an id nothing has).
  std::string ref(const std::string& name) const { return id.contains(name) ? id.at(name) : name; }

  // Writes an offer from `from` into the incoming list of `to` directly, as if it had been made.
  void incoming(const std::string& to, const std::string& from) {
    // Touches the receiving side alone; the source's outgoing offer stays unset. The owner written
    // is "bob", so use this for portals of bob's.
    world.ecs.get<PendingPortalOffers>(*world.entity_by_id(id[to]))->incoming.push_back({id[from], "bob"});
  }

  // Everything a refusal must leave alone.
  std::string state() {
    // Builds one piece per entity and skips components it lacks. The linked one reads
    // "linked:map_bob,Go to bob,open,in0;", so a changed destination, label, flag or number of
    // offers alters the text. Incoming offers are counted, not named.
    std::string out;
    for (const auto& [name, entity_id] : id) {
      const Entity e = *world.entity_by_id(entity_id);
      out += name + ":";
      if (auto* t = world.ecs.get<Teleporter>(e)) out += t->to_area + "," + t->label;
      if (auto* l = world.ecs.get<PortalLink>(e)) out += l->is_open ? ",open" : ",closed";
      if (auto* o = world.ecs.get<PendingPortalOffers>(e)) {
        out += ",in" + std::to_string(o->incoming.size()) + (o->outgoing ? ",out" : "");
      }
      out += ";";
    }
    // Edges and dirty marks go at the end, so a refusal that merely marked an entity dirty would
    // also be noticed.
    return out + std::to_string(world.cartographer.portals().size()) + std::to_string(world.dirty.size());
  }
};

// Covers the six operations in turn. Rows follow the order of the checks, and many inputs would
// fail a later check too, so swapping two checks changes the text that comes back.
TEST(PortalsTest, EveryRefusalInCheckOrderAndNothingChanges) {
  using Op = std::function<Result<Done>(Odd&)>;
  struct Case {
    std::string text;
    std::function<void(Odd&)> setup;
    Op op;
  };
  // For cases where the entities of Odd already provoke the refusal without further preparation.
  auto none = [](Odd&) {};
  auto offer = [](std::string player, std::string from, std::string to) -> Op {
    // ref() turns a known name into its id when the case runs, while "missing" passes through
    // unchanged and so matches no entity.
    return [=](Odd& o) { return offer_portal_link(o.world, player, o.ref(from), o.ref(to)); };
  };
  auto cancel = [](std::string player, std::string from) -> Op {
    return [=](Odd& o) { return cancel_portal_offer(o.world, player, o.ref(from)); };
  };
  auto accept = [](std::string player, std::string mine, std::string from) -> Op {
    return [=](Odd& o) {
      return accept_portal_link(o.world, player, o.ref(mine), o.ref(from));
    };
  };
  auto reject = [](std::string player, std::string mine, std::string from) -> Op {
    return [=](Odd& o) {
      return reject_portal_link(o.world, player, o.ref(mine), o.ref(from));
    };
  };
  auto brk = [](std::string player, std::string which) -> Op {
    return [=](Odd& o) { return break_portal_link(o.world, player, o.ref(which)); };
  };
  auto open = [](std::string player, std::string which) -> Op {
    // Asks to close. The portals in Odd start open, so a refused call that still took effect would
    // change the flag in state().
    return [=](Odd& o) { return set_portal_open(o.world, player, o.ref(which), false); };
  };
  // Two examples of the order: offering from "unowned" to "missing" reports the target, so both
  // portals are looked up before ownership is checked, and offering from "bob" to "bob" as ann
  // stops at ownership. The last refusals of accept need a matching incoming offer first, which is
  // why those rows write one in their setup. The reject row with a setup holds an offer from
  // another portal, showing that a non-empty list is not enough.
  const std::vector<Case> cases = {
      // offer
      {"Source portal not found", none, offer("ann", "missing", "missing")},
      {"Target portal not found", none, offer("ann", "unowned", "missing")},
      {"Portal has no owner", none, offer("ann", "unowned", "bob")},
      {"Not your portal", none, offer("ann", "bob", "bob")},
      {"Not a player portal", none, offer("ann", "door", "bob")},
      {"source is not a teleporter", none, offer("ann", "no_teleporter", "bob")},
      {"source portal is already linked", none, offer("ann", "linked", "bob")},
      {"Target is not a player portal", none, offer("ann", "ann", "door")},
      {"Target portal is already linked", none, offer("ann", "ann", "bob_linked")},
      {"Target portal is already linked", none, offer("ann", "ann", "bob_no_teleporter")},
      {"Source portal missing PendingPortalOffers", none, offer("ann", "no_offers", "bob")},
      // cancel
      {"Portal not found", none, cancel("ann", "missing")},
      {"Portal has no owner", none, cancel("ann", "unowned")},
      {"Not your portal", none, cancel("ann", "bob")},
      {"Not a player portal", none, cancel("ann", "door")},
      {"Not a player portal", none, cancel("ann", "no_offers")},
      {"No pending offer to cancel", none, cancel("ann", "ann")},
      // accept
      {"My portal not found", none, accept("ann", "missing", "bob")},
      {"Source portal not found", none, accept("ann", "ann", "missing")},
      {"Portal has no owner", none, accept("ann", "unowned", "bob")},
      {"Not your portal", none, accept("ann", "bob", "ann")},
      {"Not a player portal", none, accept("ann", "door", "bob")},
      {"my is not a teleporter", none, accept("ann", "no_teleporter", "bob")},
      {"my portal is already linked", none, accept("ann", "linked", "bob")},
      {"Not a player portal", none, accept("ann", "no_offers", "bob")},
      {"No matching incoming offer", none, accept("ann", "ann", "bob")},
      {"Source is not a teleporter", [](Odd& o) { o.incoming("ann", "bob_no_teleporter"); },
       accept("ann", "ann", "bob_no_teleporter")},
      {"Source portal is no longer available", [](Odd& o) { o.incoming("ann", "bob_linked"); },
       accept("ann", "ann", "bob_linked")},
      {"My portal has no position", [](Odd& o) { o.incoming("nowhere", "bob"); }, accept("ann", "nowhere", "bob")},
      {"Source portal has no position", [](Odd& o) { o.incoming("ann", "bob_nowhere"); },
       accept("ann", "ann", "bob_nowhere")},
      // reject
      {"My portal not found", none, reject("ann", "missing", "bob")},
      {"Portal has no owner", none, reject("ann", "unowned", "bob")},
      {"Not your portal", none, reject("ann", "bob", "ann")},
      {"Not a player portal", none, reject("ann", "door", "bob")},
      {"Not a player portal", none, reject("ann", "no_offers", "bob")},
      {"No matching incoming offer", [](Odd& o) { o.incoming("ann", "bob_linked"); }, reject("ann", "ann", "bob")},
      // break
      {"Portal not found", none, brk("ann", "missing")},
      {"Portal has no owner", none, brk("ann", "unowned")},
      {"Not your portal", none, brk("ann", "bob")},
      {"Not a player portal", none, brk("ann", "door")},
      {"Not a teleporter", none, brk("ann", "no_teleporter")},
      {"Portal is not linked", none, brk("ann", "ann")},
      {"Portal has no position", none, brk("ann", "nowhere_linked")},
      // open or close
      {"Portal not found", none, open("ann", "missing")},
      {"Portal has no owner", none, open("ann", "unowned")},
      {"Not your portal", none, open("ann", "bob")},
      {"Not a player portal", none, open("ann", "door")},
      // before Connect the player is the empty name, which owns nothing
      {"Not your portal", none, open("", "ann")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new world for each case, so an offer written by one setup cannot reach the next.
    Odd odd;
    c.setup(odd);
    // Must come after the setup and before the snapshot, because the snapshot includes the number
    // of dirty entities.
    odd.world.dirty.clear();
    const std::string before = odd.state();
    EXPECT_EQ(text_of(c.op(odd)), c.text);
    EXPECT_EQ(odd.state(), before);
  }
}

TEST(PortalsTest, OpeningAnUnlinkedPortalTouchesNoEdge) {
  Odd odd;
  odd.world.cartographer.add_portal("map_ann", {0, 0}, "map_bob", {0, 0});  // someone else's edge
  odd.world.dirty.clear();
  // The portal stands at (1, 1) and the edge joins the (0, 0) cells, so closing must change the
  // flag and mark the portal dirty while the edge count stays at 1.
  ASSERT_EQ(text_of(set_portal_open(odd.world, "ann", odd.id["ann"], false)), "ok");
  const Entity ann = *odd.world.entity_by_id(odd.id["ann"]);
  EXPECT_FALSE(odd.world.ecs.get<PortalLink>(ann)->is_open);
  EXPECT_TRUE(odd.world.dirty.contains(ann));
  EXPECT_EQ(odd.world.cartographer.portals().size(), 1u);
}

}  // namespace portals_test
}  // namespace ormela::portals
