#pragma once

// The cartographer's portal edges as the linked portals decide them. A linked player portal's
// `Teleporter` points at its partner's cell; while both ends are open the cartographer holds one
// edge between the two cells. Kept here, in the world core, because the edges are derived from
// components both while the world runs and when a loaded world is rebuilt.

#include <optional>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// The partner of a linked portal standing on `here` with the link `link`: the player portal (a
// `Teleporter` with a `PortalLink`) on the linked cell whose own link points back at `here`. A
// plain teleporter on that cell, such as a building's door, is never the partner. Costs what lies
// on that one cell.
std::optional<Entity> find_portal_partner(const GameWorld& world, const Position& here, const Teleporter& link);
// The same for a portal entity; nothing for an unlinked one or one without a position.
std::optional<Entity> find_portal_partner(const GameWorld& world, Entity portal);
// The open flag of the portal's partner; true when it has none, so a link to a plain teleporter
// counts as open at that end.
bool partner_is_open(const GameWorld& world, Entity portal);

// Makes the edge set agree with the portal's link: one edge between the portal's cell and its
// destination while the portal and the portal at the destination are both open, none otherwise.
// Does nothing for an unlinked portal or one missing `Teleporter`, `PortalLink` or `Position`.
void apply_portal_edge(GameWorld& world, Entity portal);

}  // namespace ormela::world
