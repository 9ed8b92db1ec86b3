#pragma once

// The zone systems: every 10 ticks the zones that have an owner turn into work for that owner's
// pawns. Harvest zones designate their ripe plants for harvesting; Harvest and Haul zones their
// loose items for hauling (unless the items already lie in a stockpile); Forestry zones designate
// the trees that may be chopped and the loose items, and those with replanting on sow saplings.
// Nothing is kept from one run to the next, nothing is logged, and a designation once made is
// never changed here: every entity that already carries one is passed over.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/faction_ownership.hpp"
#include "utils/share_workers.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::systems {

// What Forestry zones with replanting sow, and how many of their owner's plants they hold at most.
inline constexpr std::string_view kForestrySapling = "PlantedTree";
inline constexpr std::uint32_t kForestryPlantLimit = 8;

// One zone that has an owner.
struct OwnedZone {
  std::string area;
  world::Rect rect;
  std::string owner_id;
};

// An entity standing in a zone, and the index of the first zone of the list that covers it.
struct ZoneHit {
  world::Entity entity;
  std::size_t zone = 0;
  friend bool operator==(const ZoneHit&, const ZoneHit&) = default;
};

// With `workers`, the picks of this many areas and more are worked out in pieces on the workers'
// threads, this many pieces for each thread (so that a thread slow to start leaves its part to the
// others).
inline constexpr std::size_t kMinAreasToSplit = 64;
inline constexpr std::size_t kZonePiecesPerThread = 4;

// A Forestry zone that sows: its faction, owner, area and rectangle.
struct SowingZone {
  world::Entity faction;
  std::string owner_id;
  std::string area;
  world::Rect rect;
};

// The zone lists a zone tick reads, one per kind of pass.
enum ZoneList : std::size_t { kHarvestList, kHaulList, kForestryList, kZoneListCount };

// Room a zone tick's read keeps from one read to the next, so that a read allocates only when it
// meets more areas, zones or picks than the reads before it. Only the read looks at it.
struct ZoneReadRoom {
  // The owned zones of one area: for each list, the indices of its zones there, in list order.
  struct AreaGroup {
    std::string_view area;
    std::uint32_t candidates = 0;  // the area's number in the world's candidate index
    std::array<std::vector<std::uint32_t>, kZoneListCount> members;
  };
  // What one piece of the read picks, and the room it reads its areas with.
  struct Piece {
    std::vector<ZoneHit> harvest;
    std::vector<ZoneHit> haul;
    std::vector<ZoneHit> chop;
    std::vector<ZoneHit> forestry_haul;
    std::vector<world::Rect> zones;       // the rectangles of one list's zones in one area
    std::vector<world::Rect> stockpiles;  // the stockpiles of one area
  };
  std::vector<AreaGroup> groups;  // the first group_count are the current read's
  std::size_t group_count = 0;
  std::vector<std::uint32_t> group_of;  // by area id: the area's group in `groups`
  std::vector<Piece> pieces;            // the first piece_count are the current read's
  std::size_t piece_count = 0;
};

// What the three zone systems of one run read, taken in one walk over the zones and one read of
// each zoned area: the owned zones of each system and, for each pass, the entities to designate
// with their zones (area by area, in store order within an area). Designating moves and makes
// nothing, so what one system designates leaves the others' zones and picks as they were; an
// entity that one system designated is passed over by the next.
struct ZoneTick {
  std::vector<OwnedZone> harvest_zones;   // Harvest
  std::vector<OwnedZone> haul_zones;      // Harvest and Haul
  std::vector<OwnedZone> forestry_zones;  // Forestry
  std::vector<ZoneHit> harvest;           // ripe plants in harvest_zones
  std::vector<ZoneHit> haul;              // loose items in haul_zones
  std::vector<ZoneHit> chop;              // trees that may be chopped in forestry_zones
  std::vector<ZoneHit> forestry_haul;     // loose items in forestry_zones
  std::vector<SowingZone> sowing;         // the Forestry zones that sow, in store order
  std::vector<char> plot_full;            // for each sowing zone: its plot holds its owner's limit
  ZoneReadRoom room;                      // the read's room, kept through clear()

  // Empties every list, keeping its room for the next read.
  void clear();
};

// Reads the zone tick into `tick` (emptied first, its room reused). With `workers`, the areas (and
// the sowing plots) are read on their threads when there are many (the world must not change
// meanwhile); the result is the same.
void read_zone_tick(const world::GameWorld& world, utils::ShareWorkers* workers, ZoneTick& tick);

// The systems on a zone tick read since the world last changed other than by them. The
// designations and plantings are made on this thread, in order.
void harvest_zone_system(world::GameWorld& world, const ZoneTick& tick);
void haul_zone_system(world::GameWorld& world, const ZoneTick& tick);
void forestry_zone_system(world::GameWorld& world, const ZoneTick& tick);

// Choppable, and when it grows, grown far enough to give chop work.
bool is_chop_eligible(const world::GameWorld& world, world::Entity entity);

}  // namespace ormela::systems
