/*
 * Lists the portals of other owners and how each stands towards the asking player. One walk
 * gathers the ids of the player's own portals, and a second builds the summaries, matching pending
 * offers against those ids. The world is only read.
 */
#include "portals/portal_listing.hpp"

#include <algorithm>
#include <string>

#include "world/game_world.hpp"

namespace ormela::portals {

using world::Entity;

namespace {

bool names_one_of(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The first match wins: a link hides any offers, and an incoming offer from the player outranks an
// outgoing one to them. Offers that involve only other players leave the portal Free in this
// player's list.
PortalStatus status_for(const GameWorld& world, Entity portal, const Teleporter& teleporter,
                        const std::vector<std::string>& my_portal_ids) {
  if (!teleporter.to_area.empty()) return PortalStatus::Linked;
  const PendingPortalOffers* offers = world.ecs.get<PendingPortalOffers>(portal);
  if (offers == nullptr) return PortalStatus::Free;
  for (const PortalOfferRef& offer : offers->incoming) {
    if (names_one_of(my_portal_ids, offer.portal_id)) return PortalStatus::PendingIncomingFromMe;
  }
  if (offers->outgoing && names_one_of(my_portal_ids, offers->outgoing->portal_id)) {
    return PortalStatus::PendingOutgoingToMe;
  }
  return PortalStatus::Free;
}

}  // namespace

std::vector<PortalSummary> list_available_portals(const GameWorld& world, std::string_view player) {
  std::vector<std::string> my_portal_ids;
  // Has to finish before the second walk, which needs the full list of ids for each status.
  world.ecs.each<PortalLink, Owner, Position>([&](Entity e, const PortalLink&, const Owner& owner, const Position&) {
    if (owner.id != player) return;
    if (auto id = world.get_string_id(e)) my_portal_ids.push_back(std::move(*id));
  });

  std::vector<PortalSummary> out;
  world.ecs.each<Position, PortalLink, Teleporter, Owner>(
      [&](Entity e, const Position& pos, const PortalLink&, const Teleporter& teleporter, const Owner& owner) {
        if (owner.id == player) return;
        std::optional<std::string> id = world.get_string_id(e);
        // A portal without a string id is left out, since the summary would have nothing to name
        // it by.
        if (!id) return;
        PortalSummary summary;
        summary.portal_id = std::move(*id);
        summary.owner_player_id = owner.id;
        summary.area_id = pos.area;
        summary.area_display_name = world.map_destination_display_name(pos.area);
        summary.x = pos.x;
        summary.y = pos.y;
        summary.status = status_for(world, e, teleporter, my_portal_ids);
        out.push_back(std::move(summary));
      });
  return out;
}

}  // namespace ormela::portals
