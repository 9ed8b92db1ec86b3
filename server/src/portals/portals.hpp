#pragma once

// Links between player portals. The owner of one portal offers a link to another portal; the
// other portal's owner accepts or rejects it, and the offerer may cancel it first. Once linked,
// each portal's `Teleporter` points at the other's cell, and while both ends are also open the
// cartographer holds exactly one portal edge between the two cells, which path finding crosses.
// Either owner may break a link or open and close their own end.
//
// A player portal carries `Position`, `Teleporter`, `PortalLink`, `Owner` and
// `PendingPortalOffers`. An offer is written on both sides: the offering portal's `outgoing`
// names the target (and the target's owner), the target's `incoming` names the offering portal
// (and the offering player). A portal makes at most one offer at a time and may receive many.
//
// Refusals change nothing and answer the text that goes back to the client unchanged.

#include <cstdint>
#include <optional>
#include <string_view>

#include "world/ecs.hpp"
#include "world/portal_edges.hpp"
#include "world/result.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::portals {

using world::Done;
using world::Entity;
using world::GameWorld;
using world::Result;

// The label of an unlinked player portal.
inline constexpr std::string_view kPlayerPortalLabel = "Player Portal";

// The entity is the player's own player portal: "Portal has no owner", "Not your portal",
// "Not a player portal" in that order.
Result<Done> require_owned_portal(const GameWorld& world, Entity portal, std::string_view player);
// The same, and the portal is an unlinked teleporter: "{role} is not a teleporter",
// "{role} portal is already linked".
Result<Done> require_owned_unlinked_portal(const GameWorld& world, Entity portal, std::string_view player,
                                              std::string_view role);

// Withdraws every offer the portal made and every offer made to it, on both sides. The other
// portals touched are marked changed; the portal itself is left for the caller to mark.
void clear_all_portal_offers(GameWorld& world, Entity portal, std::string_view portal_id);

// Removes every offer that names the portal id from every portal, marking the portals that lost
// one changed. Used when a portal is destroyed.
void scrub_portal_offers_globally(GameWorld& world, std::string_view destroyed_id);

// The player's portal `source_id` offers a link to the unlinked player portal `target_id`.
Result<Done> offer_portal_link(GameWorld& world, std::string_view player, std::string_view source_id,
                                  std::string_view target_id);
// Withdraws the offer the player's portal has made.
Result<Done> cancel_portal_offer(GameWorld& world, std::string_view player, std::string_view source_id);
// Links the player's unlinked portal `my_id` with `from_id`, which has offered to it. Every other
// offer either portal made or received is withdrawn; the edge appears when both ends are open.
Result<Done> accept_portal_link(GameWorld& world, std::string_view player, std::string_view my_id,
                                   std::string_view from_id);
// Drops the offers `from_id` made to the player's portal `my_id`.
Result<Done> reject_portal_link(GameWorld& world, std::string_view player, std::string_view my_id,
                                   std::string_view from_id);
// Unlinks the player's portal and its peer and removes their edge. Open flags and offers stay.
Result<Done> break_portal_link(GameWorld& world, std::string_view player, std::string_view portal_id);
// Opens or closes the player's portal and brings the link's edge in step.
Result<Done> set_portal_open(GameWorld& world, std::string_view player, std::string_view portal_id,
                                bool is_open);

}  // namespace ormela::portals
