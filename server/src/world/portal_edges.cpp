/*
 * Pairs portals by the cells they point at and keeps the cartographer's edges in step with their
 * open flags. apply_portal_edge asks partner_is_open, which looks the partner up through the two
 * find_portal_partner forms, and then adds or removes an edge only where the cartographer
 * disagrees. No state is kept here between calls: components and edges are read afresh.
 */
#include "world/portal_edges.hpp"

#include <algorithm>

#include "world/game_world.hpp"

namespace ormela::world {

std::optional<Entity> find_portal_partner(const GameWorld& world, const Position& here, const Teleporter& link) {
  if (link.to_area.empty()) return std::nullopt;
  // The first such portal in store order among those on the linked cell.
  for (const Entity e : world.entities_at(link.to_area, link.to_x, link.to_y)) {
    const Teleporter* t = world.ecs.get<Teleporter>(e);
    if (t == nullptr || !world.ecs.has<PortalLink>(e)) continue;
    // The link must point back at the exact cell: a portal at (3, 4) in one area linked to (7, 8)
    // in another pairs only with a portal on that (7, 8) whose link names (3, 4) in the first.
    if (t->to_area == here.area && t->to_x == here.x && t->to_y == here.y) return e;
  }
  return std::nullopt;
}

std::optional<Entity> find_portal_partner(const GameWorld& world, Entity portal) {
  const Position* pos = world.ecs.get<Position>(portal);
  const Teleporter* teleporter = world.ecs.get<Teleporter>(portal);
  if (pos == nullptr || teleporter == nullptr) return std::nullopt;
  const std::optional<Entity> partner = find_portal_partner(world, *pos, *teleporter);
  // A portal whose link names its own cell can find itself here, and then counts as having no
  // partner.
  return partner == portal ? std::nullopt : partner;
}

bool partner_is_open(const GameWorld& world, Entity portal) {
  const std::optional<Entity> partner = find_portal_partner(world, portal);
  if (!partner) return true;
  const PortalLink* link = world.ecs.get<PortalLink>(*partner);
  return link == nullptr || link->is_open;
}

void apply_portal_edge(GameWorld& world, Entity portal) {
  const Teleporter* teleporter = world.ecs.get<Teleporter>(portal);
  const PortalLink* link = world.ecs.get<PortalLink>(portal);
  const Position* pos = world.ecs.get<Position>(portal);
  if (teleporter == nullptr || link == nullptr || pos == nullptr || teleporter->to_area.empty()) return;
  const I32Pair here{pos->x, pos->y};
  const I32Pair there{teleporter->to_x, teleporter->to_y};
  const bool open = link->is_open && partner_is_open(world, portal);

  const PortalEdge forward{pos->area, here, teleporter->to_area, there};
  const PortalEdge backward{teleporter->to_area, there, pos->area, here};
  const auto& edges = world.cartographer.portals();
  // Either order counts as the same edge, so applying the partner after this portal finds the edge
  // already there and adds no second one.
  const bool exists = std::any_of(edges.begin(), edges.end(),
                                  [&](const PortalEdge& e) { return e == forward || e == backward; });
  if (open && !exists) {
    world.cartographer.add_portal(forward.area_a, here, forward.area_b, there);
  } else if (!open && exists) {
    world.cartographer.remove_portal_link(forward.area_a, here, forward.area_b, there);
  }
}

}  // namespace ormela::world
