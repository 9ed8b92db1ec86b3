#pragma once

// The zone systems: every 10 ticks the zones that have an owner turn into work for that owner's
// pawns. Harvest zones designate their ripe plants for harvesting; Harvest and Haul zones their
// loose items for hauling (unless the items already lie in a stockpile); Forestry zones designate
// the trees that may be chopped and the loose items, and those with replanting on sow saplings.
// Nothing is kept from one run to the next, nothing is logged, and a designation once made is
// never changed here: every entity that already carries one is passed over.

#include <cstddef>
#include <cstdint>
#include <functional>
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
  faction::Rect rect;
  std::string owner_id;
};

// One stockpile zone, whoever owns it.
struct StockpileZone {
  std::string area;
  faction::Rect rect;
};

// A target to designate and the owner the designation is for.
using DesignationList = std::vector<std::pair<world::Entity, std::string>>;

// An entity standing in a zone, and the index of the first zone of the list that covers it.
struct ZoneHit {
  world::Entity entity;
  std::size_t zone = 0;
  friend bool operator==(const ZoneHit&, const ZoneHit&) = default;
};

// Up to this many zones in one area, the entities on their cells are tested against each zone in
// turn; more are worked out through a map of the first covering zone of each cell.
inline constexpr std::size_t kZonesTestedOneByOne = 4;

// With `workers`, the hits of this many areas and more are worked out in pieces on the workers'
// threads, this many pieces for each thread (so that a thread slow to start leaves its part to the
// others).
inline constexpr std::size_t kMinAreasToSplit = 64;
inline constexpr std::size_t kZonePiecesPerThread = 4;

// Every entity standing in one of the zones with the first zone that covers it: area by area in
// the order the areas first appear in the list, in store order within an area. A pass reads each
// entity at most once and only cells on the area's map. With `workers`, a list of many areas is
// read by their threads at once (the world must not change meanwhile); the list is the same.
std::vector<ZoneHit> first_zone_hits(const world::GameWorld& world, const std::vector<OwnedZone>& zones,
                                     utils::ShareWorkers* workers = nullptr);

// Each with `workers` to read the zones' areas on (see first_zone_hits); none: all on this thread.
void harvest_zone_system(world::GameWorld& world, utils::ShareWorkers* workers = nullptr);
void haul_zone_system(world::GameWorld& world, utils::ShareWorkers* workers = nullptr);
void forestry_zone_system(world::GameWorld& world, utils::ShareWorkers* workers = nullptr);

// The zones with an Owner whose type passes `keep`, in store order.
std::vector<OwnedZone> collect_owned_zones(const world::GameWorld& world, const std::function<bool(ZoneType)>& keep);
std::vector<StockpileZone> collect_stockpiles(const world::GameWorld& world);

bool position_in_zone(const Position& position, const OwnedZone& zone);
bool is_inside_any_stockpile(const Position& position, const std::vector<StockpileZone>& stockpiles);

// Choppable, and when it grows, grown far enough to give chop work.
bool is_chop_eligible(const world::GameWorld& world, world::Entity entity);

// Designates every entry for hauling by its owner.
void apply_haul_designations(world::GameWorld& world, DesignationList list);

}  // namespace ormela::systems
