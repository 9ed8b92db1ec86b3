/*
 * Carries out the offer, cancel, accept, reject, break and open operations on portal links,
 * keeping each offer as two mirrored records on two portals. Operations resolve ids to entities
 * and refuse before anything has been changed; after that they edit both sides and mark the
 * portals dirty. `accept_portal_link` turns an offer into a link by pointing both teleporters at
 * each other, and `break_portal_link` clears them again. An empty `to_area` is what the checks
 * here read as unlinked. The cartographer's edge is brought up to date after the teleporters or
 * open flags are written, but removed on a break while the destination is still known.
 */
#include "portals/portals.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::portals {

using world::Refused;
namespace {

// `accept_portal_link` passes the other end's area, so a linked portal's label names where it
// leads.
std::string go_to_label(const GameWorld& world, std::string_view area) {
  return "Go to " + world.map_destination_display_name(area);
}

// Back to the unlinked state: no destination, the plain label.
void unlink_teleporter(Teleporter& teleporter) {
  // The link checks in this file test `to_area` alone, so clearing it is what frees the portal for
  // new offers; zero coordinates by themselves mean nothing.
  teleporter.to_area.clear();
  teleporter.to_x = 0;
  teleporter.to_y = 0;
  teleporter.label = std::string(kPlayerPortalLabel);
}

// Removes every incoming offer made by `portal_id`; answers whether one was removed.
bool drop_incoming_from(PendingPortalOffers& offers, std::string_view portal_id) {
  // Erases all entries with this id, so duplicates go together; the erased count tells callers
  // whether anything changed.
  const auto removed = std::erase_if(offers.incoming, [&](const PortalOfferRef& o) { return o.portal_id == portal_id; });
  return removed != 0;
}

// Callers test this before resetting `outgoing`, so that an offer since made to a different portal
// is not wiped by mistake.
bool outgoing_names(const PendingPortalOffers& offers, std::string_view portal_id) {
  return offers.outgoing.has_value() && offers.outgoing->portal_id == portal_id;
}

}  // namespace

// ---- Shared checks and look-ups -------------------------------------------------------------------

Result<Done> require_owned_portal(const GameWorld& world, Entity portal, std::string_view player) {
  // Ownership is tested before the portal kind, so another player's entity answers "Not your
  // portal" even when it is no player portal at all.
  const Owner* owner = world.ecs.get<Owner>(portal);
  if (owner == nullptr) return Refused{"Portal has no owner"};
  if (owner->id != player) return Refused{"Not your portal"};
  if (!world.ecs.has<PortalLink>(portal)) return Refused{"Not a player portal"};
  return Done{};
}

// `role` only words the refusals: "source" gives "source portal is already linked". The ownership
// refusals come back from `require_owned_portal` without it.
Result<Done> require_owned_unlinked_portal(const GameWorld& world, Entity portal, std::string_view player,
                                              std::string_view role) {
  Result<Done> owned = require_owned_portal(world, portal, player);
  if (!owned) return owned;
  const Teleporter* teleporter = world.ecs.get<Teleporter>(portal);
  if (teleporter == nullptr) return Refused{std::string(role) + " is not a teleporter"};
  if (!teleporter->to_area.empty()) return Refused{std::string(role) + " portal is already linked"};
  return Done{};
}

// Follows the portal's own records to find the other side of each offer, so it reaches just the
// portals named there. `portal_id` must be the id of `portal`, since the mirrored records are
// matched by it. A portal without `PendingPortalOffers` has nothing to withdraw.
void clear_all_portal_offers(GameWorld& world, Entity portal, std::string_view portal_id) {
  const PendingPortalOffers* own = world.ecs.get<PendingPortalOffers>(portal);
  if (own == nullptr) return;
  // Copies are taken so that the loops below do not read from a component while other portals'
  // components of the same type are being edited.
  const std::vector<PortalOfferRef> incoming = own->incoming;
  const std::optional<PortalOfferRef> outgoing = own->outgoing;

  if (outgoing) {
    // The target may no longer exist; its half of the offer went with it, and the portal's own
    // half is still cleared at the end.
    if (std::optional<Entity> target = world.entity_by_id(outgoing->portal_id)) {
      if (auto* offers = world.ecs.get<PendingPortalOffers>(*target)) drop_incoming_from(*offers, portal_id);
      world.mark_dirty(*target);
    }
  }
  for (const PortalOfferRef& offer : incoming) {
    std::optional<Entity> offerer = world.entity_by_id(offer.portal_id);
    if (!offerer) continue;
    // The offerer's `outgoing` is reset only if it still names this portal; an offer to another
    // portal stays in place.
    if (auto* offers = world.ecs.get<PendingPortalOffers>(*offerer); offers && outgoing_names(*offers, portal_id)) {
      offers->outgoing.reset();
    }
    world.mark_dirty(*offerer);
  }
  // Fetched anew because `own` is const, and cleared last, once the other sides have been handled.
  if (auto* offers = world.ecs.get<PendingPortalOffers>(portal)) {
    offers->incoming.clear();
    offers->outgoing.reset();
  }
}

// Scans every portal with offers instead of following the destroyed portal's records, so it works
// from the id alone and does not need the entity to exist.
void scrub_portal_offers_globally(GameWorld& world, std::string_view destroyed_id) {
  for (Entity e : world.ecs.collect<PendingPortalOffers>()) {
    PendingPortalOffers* offers = world.ecs.get<PendingPortalOffers>(e);
    if (offers == nullptr) continue;
    // Both sides are checked without short-circuiting, as one portal can have received an offer
    // from the destroyed portal and also have made one to it.
    bool changed = drop_incoming_from(*offers, destroyed_id);
    if (outgoing_names(*offers, destroyed_id)) {
      offers->outgoing.reset();
      changed = true;
    }
    if (changed) world.mark_dirty(e);
  }
}

// ---- Operations ----------------------------------------------------------------------------------

Result<Done> offer_portal_link(GameWorld& world, std::string_view player, std::string_view source_id,
                                  std::string_view target_id) {
  // Both ids are looked up before ownership is checked, so a player naming someone else's source
  // and an unknown target is told "Target portal not found".
  const std::optional<Entity> source = world.entity_by_id(source_id);
  if (!source) return Refused{"Source portal not found"};
  const std::optional<Entity> target = world.entity_by_id(target_id);
  if (!target) return Refused{"Target portal not found"};
  Result<Done> owned = require_owned_unlinked_portal(world, *source, player, "source");
  if (!owned) return owned;
  if (!world.ecs.has<PortalLink>(*target)) return Refused{"Target is not a player portal"};
  const Teleporter* target_teleporter = world.ecs.get<Teleporter>(*target);
  // A target without a teleporter gets the same refusal as a linked one. The target's owner and
  // open flag play no part in whether it can receive an offer.
  if (target_teleporter == nullptr || !target_teleporter->to_area.empty()) {
    return Refused{"Target portal is already linked"};
  }
  PendingPortalOffers* source_offers = world.ecs.get<PendingPortalOffers>(*source);
  if (source_offers == nullptr) return Refused{"Source portal missing PendingPortalOffers"};
  // `outgoing` holds a single offer, so writing a second would overwrite the first and leave its
  // `incoming` entry behind on the old target. The player has to cancel first.
  if (source_offers->outgoing) return Refused{"Source portal already has a pending offer"};

  const Owner* target_owner = world.ecs.get<Owner>(*target);
  // A target with no `Owner` is recorded with an empty owner id; the offer is still made.
  source_offers->outgoing = PortalOfferRef{std::string(target_id), target_owner ? target_owner->id : std::string()};
  if (auto* target_offers = world.ecs.get<PendingPortalOffers>(*target)) {
    target_offers->incoming.push_back(PortalOfferRef{std::string(source_id), std::string(player)});
  }
  world.mark_dirty(*source);
  world.mark_dirty(*target);
  utils::log_line("[portal] Offer: " + utils::log_safe(source_id) + " -> " + utils::log_safe(target_id));
  return Done{};
}

// Requires ownership but not an unlinked teleporter, so an offer can be withdrawn whatever the
// state of the link.
Result<Done> cancel_portal_offer(GameWorld& world, std::string_view player, std::string_view source_id) {
  const std::optional<Entity> source = world.entity_by_id(source_id);
  if (!source) return Refused{"Portal not found"};
  Result<Done> owned = require_owned_portal(world, *source, player);
  if (!owned) return owned;
  PendingPortalOffers* offers = world.ecs.get<PendingPortalOffers>(*source);
  if (offers == nullptr) return Refused{"Not a player portal"};
  if (!offers->outgoing) return Refused{"No pending offer to cancel"};

  // Taken out before the reset, which destroys the stored id that the target look-up below needs.
  const std::string target_id = std::move(offers->outgoing->portal_id);
  offers->outgoing.reset();
  world.mark_dirty(*source);
  if (std::optional<Entity> target = world.entity_by_id(target_id)) {
    if (auto* target_offers = world.ecs.get<PendingPortalOffers>(*target)) drop_incoming_from(*target_offers, source_id);
    world.mark_dirty(*target);
  }
  utils::log_line("[portal] Offer cancelled: " + utils::log_safe(source_id));
  return Done{};
}

// Only the player's own portal is checked for ownership; the matching entry in its `incoming` list
// stands for the other side's consent. All look-ups that can refuse come before the first write,
// so a refusal cannot leave one end linked and the other not.
Result<Done> accept_portal_link(GameWorld& world, std::string_view player, std::string_view my_id,
                                   std::string_view from_id) {
  const std::optional<Entity> mine = world.entity_by_id(my_id);
  if (!mine) return Refused{"My portal not found"};
  const std::optional<Entity> source = world.entity_by_id(from_id);
  if (!source) return Refused{"Source portal not found"};
  Result<Done> owned = require_owned_unlinked_portal(world, *mine, player, "my");
  if (!owned) return owned;
  const PendingPortalOffers* my_offers = world.ecs.get<PendingPortalOffers>(*mine);
  if (my_offers == nullptr) return Refused{"Not a player portal"};
  if (std::none_of(my_offers->incoming.begin(), my_offers->incoming.end(),
                   [&](const PortalOfferRef& o) { return o.portal_id == from_id; })) {
    return Refused{"No matching incoming offer"};
  }
  const Teleporter* source_teleporter = world.ecs.get<Teleporter>(*source);
  if (source_teleporter == nullptr) return Refused{"Source is not a teleporter"};
  // The source's state is tested here as well, because the offer entry alone does not show that
  // its teleporter is still free.
  if (!source_teleporter->to_area.empty()) return Refused{"Source portal is no longer available"};
  const Position* my_pos = world.ecs.get<Position>(*mine);
  if (my_pos == nullptr) return Refused{"My portal has no position"};
  const Position* source_pos = world.ecs.get<Position>(*source);
  if (source_pos == nullptr) return Refused{"Source portal has no position"};

  // Each end receives the other's cell. With mine at (3, 4) in area A and the source at (7, 8) in
  // area B, mine leads to B (7, 8) and the source to A (3, 4).
  const Position here = *my_pos;
  const Position there = *source_pos;
  if (Teleporter* t = world.ecs.get<Teleporter>(*mine)) {
    *t = Teleporter{there.area, there.x, there.y, go_to_label(world, there.area)};
  }
  if (Teleporter* t = world.ecs.get<Teleporter>(*source)) {
    *t = Teleporter{here.area, here.x, here.y, go_to_label(world, here.area)};
  }
  // The first call also resets the source's `outgoing` if it names my portal; the second withdraws
  // what is left on the source's side, such as offers third portals made to it. Neither marks its
  // own portal, hence the two marks that follow.
  clear_all_portal_offers(world, *mine, my_id);
  clear_all_portal_offers(world, *source, from_id);
  world.mark_dirty(*mine);
  world.mark_dirty(*source);
  // Runs after both teleporters are written, so the edge is worked out from the finished link. One
  // call is enough because an edge belongs to the pair.
  apply_portal_edge(world, *mine);
  utils::log_line("[portal] Link established: " + utils::log_safe(my_id) + " <-> " + utils::log_safe(from_id));
  return Done{};
}

Result<Done> reject_portal_link(GameWorld& world, std::string_view player, std::string_view my_id,
                                   std::string_view from_id) {
  const std::optional<Entity> mine = world.entity_by_id(my_id);
  if (!mine) return Refused{"My portal not found"};
  Result<Done> owned = require_owned_portal(world, *mine, player);
  if (!owned) return owned;
  PendingPortalOffers* my_offers = world.ecs.get<PendingPortalOffers>(*mine);
  if (my_offers == nullptr) return Refused{"Not a player portal"};
  // The check and the removal are one step: when nothing matches, nothing was erased, so the
  // refusal still leaves the world as it was.
  if (!drop_incoming_from(*my_offers, from_id)) return Refused{"No matching incoming offer"};

  world.mark_dirty(*mine);
  if (std::optional<Entity> offerer = world.entity_by_id(from_id)) {
    // The offerer's side is reset only while it still names this portal. An offerer that no longer
    // exists is skipped, and the rejection still succeeds.
    if (auto* offers = world.ecs.get<PendingPortalOffers>(*offerer); offers && outgoing_names(*offers, my_id)) {
      offers->outgoing.reset();
    }
    world.mark_dirty(*offerer);
  }
  utils::log_line("[portal] Offer rejected: " + utils::log_safe(my_id) + " rejected offer from " +
                  utils::log_safe(from_id));
  return Done{};
}

Result<Done> break_portal_link(GameWorld& world, std::string_view player, std::string_view portal_id) {
  const std::optional<Entity> portal = world.entity_by_id(portal_id);
  if (!portal) return Refused{"Portal not found"};
  Result<Done> owned = require_owned_portal(world, *portal, player);
  if (!owned) return owned;
  const Teleporter* teleporter = world.ecs.get<Teleporter>(*portal);
  if (teleporter == nullptr) return Refused{"Not a teleporter"};
  if (teleporter->to_area.empty()) return Refused{"Portal is not linked"};
  // The destination is read before unlinking clears it, as the edge is removed by the cells of
  // both ends.
  const std::string to_area = teleporter->to_area;
  const I32Pair there{teleporter->to_x, teleporter->to_y};
  const Position* pos = world.ecs.get<Position>(*portal);
  if (pos == nullptr) return Refused{"Portal has no position"};

  // Found before this end is unlinked, while both ends still point at each other.
  const std::optional<Entity> partner = find_portal_partner(world, *portal);
  world.cartographer.remove_portal_link(pos->area, I32Pair{pos->x, pos->y}, to_area, there);
  if (Teleporter* t = world.ecs.get<Teleporter>(*portal)) unlink_teleporter(*t);
  world.mark_dirty(*portal);
  // Without a partner, the edge and this end are still cleared, so a one-sided link can be broken
  // too.
  if (partner) {
    if (Teleporter* t = world.ecs.get<Teleporter>(*partner)) unlink_teleporter(*t);
    world.mark_dirty(*partner);
  }
  utils::log_line("[portal] Link broken: " + utils::log_safe(portal_id));
  return Done{};
}

Result<Done> set_portal_open(GameWorld& world, std::string_view player, std::string_view portal_id,
                                bool is_open) {
  const std::optional<Entity> portal = world.entity_by_id(portal_id);
  if (!portal) return Refused{"Portal not found"};
  Result<Done> owned = require_owned_portal(world, *portal, player);
  if (!owned) return owned;
  PortalLink* link = world.ecs.get<PortalLink>(*portal);
  if (link == nullptr) return Refused{"Not a player portal"};

  // The flag must be written before the edge is applied, since the edge depends on both ends being
  // open. Setting the value it already has is not refused and runs the same steps.
  link->is_open = is_open;
  world.mark_dirty(*portal);
  apply_portal_edge(world, *portal);
  // The edge is applied from the partner's end too, so the result does not hinge on which side was
  // toggled. An unpaired portal just keeps its flag.
  if (std::optional<Entity> partner = find_portal_partner(world, *portal)) apply_portal_edge(world, *partner);
  utils::log_line("[portal] " + utils::log_safe(portal_id) + " is now " + (is_open ? "open" : "closed"));
  return Done{};
}

}  // namespace ormela::portals
