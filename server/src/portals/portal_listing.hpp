#pragma once

// The listing of player portals a player may link to, each with its standing as the player sees it.

#include <string_view>
#include <vector>

#include "messages.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::portals {

using world::GameWorld;

// One summary per player portal (an entity with `Position`, `PortalLink`, `Teleporter` and
// `Owner` and a registered id) that the player does not own, in store order. Linked portals are
// listed too; nothing is filtered by open state or area. The status is the first that holds:
// `Linked` (its teleporter has a destination), `PendingIncomingFromMe` (an offer to it comes from
// one of the player's portals), `PendingOutgoingToMe` (its own offer goes to one of the player's
// portals), else `Free`.
std::vector<PortalSummary> list_available_portals(const GameWorld& world, std::string_view player);

}  // namespace ormela::portals
