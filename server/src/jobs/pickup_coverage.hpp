#pragma once

// Where a workshop's crafters may take recipe inputs from. A workshop with a pickup radius reaches
// every tile within that many steps of its footprint (king moves, around blocking cells, through
// portals to other maps at no cost); one without (radius 0, or no `Workshop`) takes from the
// stockpiles of its owner.
//
// The coverage is worked out afresh each time a crafter searches: a flood of at most the radius's
// square around the footprint, never a walk of the whole map.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jobs/target_search.hpp"
#include "world/cartographer.hpp"
#include "world/ecs.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs {

using world::Entity;

// A cell of an area.
struct Tile {
  std::string area;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Tile&, const Tile&) = default;
};

// For every portal end, the tiles it leads to, in edge order: each edge leads both ways.
using PortalExits =
    std::unordered_map<std::string, world::CellMap<std::vector<Tile>>, world::StringHash, std::equal_to<>>;

PortalExits build_portal_exits(const std::vector<world::PortalEdge>& edges);

// The tiles reachable from the seeds in at most `radius` king moves over non-blocking cells (a
// diagonal step needs only its own cell free), stepping through any portal end reached with the
// budget it had on arrival. Seeds are covered even when they block; a blocking far portal end is
// passed through without being covered. A tile reached again with a larger budget is expanded again.
jobs::TileSet flood_coverage(const world::Cartographer& map, const std::vector<Tile>& seeds, std::uint32_t radius,
                             const PortalExits& exits);

// The flood from every cell of the workshop's footprint (1 by 1 without `Size`, zero sizes count as
// 1); empty for a workshop without `Position` or `Workshop`.
jobs::TileSet workshop_pickup_coverage(const world::GameWorld& world, Entity workshop, std::uint32_t radius);

// Every cell on the map of the Stockpile zones whose owner id is exactly `owner` (zones without `Owner`
// belong to nobody, not even to the empty id). Zones with a zero width or height add nothing. Costs
// the owner's stockpiles, whatever other owners hold.
jobs::TileSet owned_stockpile_coverage(const world::GameWorld& world, std::string_view owner);

// The tiles a pawn crafting at the workshop takes inputs from: the workshop's flood when its pickup
// radius is at least 1, else the stockpiles of the workshop's owner (the empty id without owner).
// Only the workshop's owner's pawns craft there, so their owner's stockpiles are the same ones.
jobs::TileSet craft_pickup_whitelist(const world::GameWorld& world, Entity workshop);

}  // namespace ormela::jobs
