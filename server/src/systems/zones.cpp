#include "systems/zones.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "world/faction_member.hpp"
#include "jobs/tasks/plant_work.hpp"
#include "world/designation.hpp"
#include "building/forestry.hpp"
#include "world/game_world.hpp"
#include "world/zone_cover.hpp"

namespace ormela::systems {
namespace {

using world::Entity;
using world::GameWorld;

// The zone lists a zone tick reads, one per kind of pass.
enum ZoneList : std::size_t { kHarvestList, kHaulList, kForestryList, kZoneListCount };

// The owned zones of one area, by list, each in its list's order.
struct ZonesOfArea {
  std::string_view area;
  std::array<std::vector<const OwnedZone*>, kZoneListCount> members;
};

// The zones of the lists grouped by area, groups in the order their areas first appear in the
// lists (the first list first). A zone whose area never held an entity has nothing on its cells
// and is left out. The groups are found through a table by area id, so grouping allocates nothing
// per zone.
std::vector<ZonesOfArea> group_by_area(const GameWorld& world,
                                       const std::array<const std::vector<OwnedZone>*, kZoneListCount>& lists) {
  constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();
  std::vector<ZonesOfArea> groups;
  std::vector<std::uint32_t> group_of(world.area_id_count(), kNoGroup);
  for (std::size_t list = 0; list < kZoneListCount; ++list) {
    if (lists[list] == nullptr) continue;
    for (const OwnedZone& zone : *lists[list]) {
      const std::optional<world::AreaId> id = world.area_id(zone.area);
      if (!id) continue;
      std::uint32_t& group = group_of[static_cast<std::size_t>(*id)];
      if (group == kNoGroup) {
        group = static_cast<std::uint32_t>(groups.size());
        groups.push_back(ZonesOfArea{zone.area, {}});
      }
      groups[group].members[list].push_back(&zone);
    }
  }
  return groups;
}

// The stockpile rectangles of one area, whoever owns them, read from the candidate index (which
// lists an area's stockpiles), so that an item is tested against the stockpiles of its own area
// only. An area with many stockpiles answers through a map of the cells they cover, so a test
// costs one lookup, not one per stockpile.
class AreaStockpiles {
 public:
  AreaStockpiles(const GameWorld& world, std::string_view area) {
    for (const Entity e : world.candidates().in_area(world::CandidateClass::Stockpile, area)) {
      const Position* pos = world.ecs.get<Position>(e);
      const Zone* zone = world.ecs.get<Zone>(e);
      if (pos == nullptr || zone == nullptr) continue;
      rects_.emplace_back(pos->x, pos->y, zone->width, zone->height);
    }
    if (rects_.size() <= kZonesTestedOneByOne) return;
    const world::Carte* map = world.cartographer.get_map(area);
    cover_.emplace(rects_, map != nullptr ? map->width : 0, map != nullptr ? map->height : 0);
  }
  bool holds(const Position& position) const {
    if (cover_) return cover_->first_at(position.x, position.y).has_value();
    return world::tile_in_any_rect(position.x, position.y, rects_);
  }

 private:
  std::vector<world::Rect> rects_;
  std::optional<world::FirstCover> cover_;
};

// Room one walk over areas keeps from one area to the next.
struct HitScratch {
  std::vector<world::Rect> rects;
  std::vector<world::RectHit> covered;
};

// Appends to `hits` every entity of `area` standing in one of `members` (zones of `zones` in that
// area, in list order), with the first of them that covers it (an index into `zones`), in store
// order.
void append_area_hits(const GameWorld& world, const std::vector<OwnedZone>& zones, std::string_view area,
                      const std::vector<const OwnedZone*>& members, HitScratch& scratch, std::vector<ZoneHit>& hits) {
  const auto zone_index = [&zones](const OwnedZone* zone) { return static_cast<std::size_t>(zone - zones.data()); };
  scratch.rects.clear();
  for (const OwnedZone* zone : members) scratch.rects.push_back(zone->rect);
  if (members.size() <= kZonesTestedOneByOne) {
    // Few zones: the area's entities and their cells are read once (or, for zones of few cells
    // among many entities, only the zones' cells), each tested against the zones in order.
    scratch.covered.clear();
    world.first_covers(area, scratch.rects, scratch.covered);
    for (const world::RectHit& hit : scratch.covered) hits.push_back(ZoneHit{hit.entity, zone_index(members[hit.rect])});
    return;
  }
  // Many zones: the first covering zone of every cell of the map is worked out once, and the
  // area's entities are read once each.
  const world::Carte* map = world.cartographer.get_map(area);
  if (map == nullptr) return;
  const world::FirstCover cover(scratch.rects, map->width, map->height);
  for (const Entity e : world.entities_in_area(area)) {
    const Position* pos = world.ecs.get<Position>(e);
    if (pos == nullptr) continue;
    if (const std::optional<std::size_t> first = cover.first_at(pos->x, pos->y)) {
      hits.push_back(ZoneHit{e, zone_index(members[*first])});
    }
  }
}

// A loose item that is not designated and not claimed (whether it lies in a stockpile is asked
// apart, as that needs the area's stockpiles).
bool loose_and_free(const GameWorld& world, Entity e) {
  if (!world.ecs.has<EntityType>(e) || !world.ecs.has<Haulable>(e)) return false;
  return !world.ecs.has<Designated>(e) && !world.ecs.has<Reserved>(e);
}

// Adds to `out` the hits of one area's loose items that are free and lie in none of its
// stockpiles (read once per area, and only when some item needs them).
void pick_haul(const GameWorld& world, std::string_view area, const std::vector<ZoneHit>& hits,
               std::optional<AreaStockpiles>& stockpiles, std::vector<ZoneHit>& out) {
  for (const ZoneHit& hit : hits) {
    if (!loose_and_free(world, hit.entity)) continue;
    const Position* pos = world.ecs.get<Position>(hit.entity);
    if (pos == nullptr) continue;
    if (!stockpiles) stockpiles.emplace(world, area);
    if (!stockpiles->holds(*pos)) out.push_back(hit);
  }
}

// A claim on a plant does not stop its harvest designation.
void pick_harvest(const GameWorld& world, const std::vector<ZoneHit>& hits, std::vector<ZoneHit>& out) {
  for (const ZoneHit& hit : hits) {
    const Harvestable* harvestable = world.ecs.get<Harvestable>(hit.entity);
    if (harvestable == nullptr || !harvestable->harvestable || !world.ecs.has<Growable>(hit.entity)) continue;
    if (!world.ecs.has<Designated>(hit.entity)) out.push_back(hit);
  }
}

// A claim on a tree does not stop its chop designation.
void pick_chop(const GameWorld& world, const std::vector<ZoneHit>& hits, std::vector<ZoneHit>& out) {
  for (const ZoneHit& hit : hits) {
    if (is_chop_eligible(world, hit.entity) && !world.ecs.has<Designated>(hit.entity)) out.push_back(hit);
  }
}

// What the areas' reads add to a zone tick; a piece of the read fills one, joined in order.
struct ZonePicks {
  std::vector<ZoneHit> harvest;
  std::vector<ZoneHit> haul;
  std::vector<ZoneHit> chop;
  std::vector<ZoneHit> forestry_haul;
};

void append(std::vector<ZoneHit>& into, const std::vector<ZoneHit>& part) { into.insert(into.end(), part.begin(), part.end()); }

// Reads one area for every list that has zones there.
void read_area(const GameWorld& world, const std::array<const std::vector<OwnedZone>*, kZoneListCount>& lists,
               const ZonesOfArea& group, HitScratch& scratch, std::vector<ZoneHit>& area_hits, ZonePicks& out) {
  std::optional<AreaStockpiles> stockpiles;
  const auto hits_of = [&](ZoneList list) -> const std::vector<ZoneHit>& {
    area_hits.clear();
    if (!group.members[list].empty()) {
      append_area_hits(world, *lists[list], group.area, group.members[list], scratch, area_hits);
    }
    return area_hits;
  };
  pick_harvest(world, hits_of(kHarvestList), out.harvest);
  pick_haul(world, group.area, hits_of(kHaulList), stockpiles, out.haul);
  const std::vector<ZoneHit>& forestry = hits_of(kForestryList);
  pick_chop(world, forestry, out.chop);
  pick_haul(world, group.area, forestry, stockpiles, out.forestry_haul);
}

// How many pieces read_in_pieces cuts `count` items into: one without workers or with fewer than
// kMinAreasToSplit items, else kZonePiecesPerThread for each thread (at most one per item).
std::size_t pieces_for(std::size_t count, utils::ShareWorkers* workers) {
  if (workers == nullptr || workers->threads() <= 1 || count < kMinAreasToSplit) return 1;
  return std::min(count, workers->threads() * kZonePiecesPerThread);
}

// Calls read(from, to, piece) for consecutive runs of the items 0 to count - 1, the pieces of
// pieces_for(count, workers) numbered in order: on this thread alone for one piece, else on the
// workers' threads too. `read` then only reads the world.
template <class Read>
void read_in_pieces(std::size_t count, utils::ShareWorkers* workers, const Read& read) {
  const std::size_t pieces = pieces_for(count, workers);
  if (pieces == 1) {
    read(std::size_t{0}, count, std::size_t{0});
    return;
  }
  workers->run(pieces, [&](std::size_t piece) { read(piece * count / pieces, (piece + 1) * count / pieces, piece); });
}

// Designates each pick (an entity with the index of its zone) for the zone's owner, in order. An
// entity designated since it was picked is passed over: a designation once made is never changed.
void designate_picks(GameWorld& world, const std::vector<OwnedZone>& zones, const std::vector<ZoneHit>& picks,
                     DesignationKind kind) {
  for (const auto& [entity, zone] : picks) {
    if (world.ecs.has<Designated>(entity)) continue;
    world::designate_entity(world, entity, kind, zones[zone].owner_id);
  }
}

}  // namespace

std::vector<ZoneHit> first_zone_hits(const GameWorld& world, const std::vector<OwnedZone>& zones,
                                     utils::ShareWorkers* workers) {
  const std::vector<ZonesOfArea> groups = group_by_area(world, {&zones, nullptr, nullptr});
  std::vector<std::vector<ZoneHit>> parts(pieces_for(groups.size(), workers));
  read_in_pieces(groups.size(), workers, [&](std::size_t from, std::size_t to, std::size_t piece) {
    HitScratch scratch;
    for (std::size_t g = from; g < to; ++g) {
      append_area_hits(world, zones, groups[g].area, groups[g].members[kHarvestList], scratch, parts[piece]);
    }
  });
  std::vector<ZoneHit> hits;
  for (const std::vector<ZoneHit>& part : parts) append(hits, part);
  return hits;
}

void ZoneTick::clear() {
  for (std::vector<OwnedZone>* zones : {&harvest_zones, &haul_zones, &forestry_zones}) zones->clear();
  for (std::vector<ZoneHit>* picks : {&harvest, &haul, &chop, &forestry_haul}) picks->clear();
  sowing.clear();
  plot_full.clear();
}

void read_zone_tick(const GameWorld& world, utils::ShareWorkers* workers, ZoneTick& tick) {
  tick.clear();
  // One walk over the zones collects the three lists and the sowing zones, each in store order.
  world.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    const bool harvest = zone.zone_type == ZoneType::Harvest;
    const bool haul = harvest || zone.zone_type == ZoneType::Haul;
    const bool forestry = zone.zone_type == ZoneType::Forestry;
    if (!haul && !forestry) return;
    const Owner* owner = world.ecs.get<Owner>(e);
    if (owner == nullptr) return;
    const world::Rect rect{pos.x, pos.y, zone.width, zone.height};
    if (harvest) tick.harvest_zones.push_back(OwnedZone{pos.area, rect, owner->id});
    if (haul) tick.haul_zones.push_back(OwnedZone{pos.area, rect, owner->id});
    if (!forestry) return;
    tick.forestry_zones.push_back(OwnedZone{pos.area, rect, owner->id});
    const world::FactionMember* member = world.ecs.get<world::FactionMember>(e);
    if (zone.replant_trees && member != nullptr) tick.sowing.push_back(SowingZone{member->faction, owner->id, pos.area, rect});
  });

  // Each zoned area is read once for the three lists, on the workers' threads when there are
  // many; the pieces' picks are joined in the order of their runs of areas.
  const std::array<const std::vector<OwnedZone>*, kZoneListCount> lists{&tick.harvest_zones, &tick.haul_zones,
                                                                        &tick.forestry_zones};
  const std::vector<ZonesOfArea> groups = group_by_area(world, lists);
  std::vector<ZonePicks> parts(pieces_for(groups.size(), workers));
  read_in_pieces(groups.size(), workers, [&](std::size_t from, std::size_t to, std::size_t piece) {
    HitScratch scratch;
    std::vector<ZoneHit> area_hits;
    for (std::size_t g = from; g < to; ++g) read_area(world, lists, groups[g], scratch, area_hits, parts[piece]);
  });
  for (const ZonePicks& part : parts) {
    append(tick.harvest, part.harvest);
    append(tick.haul, part.haul);
    append(tick.chop, part.chop);
    append(tick.forestry_haul, part.forestry_haul);
  }

  // Sowing only adds plantings, so a plot that already holds as many of its owner's plants as it
  // may is still full when its turn comes.
  tick.plot_full.assign(tick.sowing.size(), 0);
  read_in_pieces(tick.sowing.size(), workers, [&](std::size_t from, std::size_t to, std::size_t) {
    for (std::size_t i = from; i < to; ++i) {
      const SowingZone& zone = tick.sowing[i];
      const building::PlotOccupancy held = building::forestry_plot_occupancy(world, zone.owner_id, zone.area, zone.rect);
      tick.plot_full[i] = held.count >= kForestryPlantLimit ? 1 : 0;
    }
  });
}

std::vector<OwnedZone> collect_owned_zones(const GameWorld& world, const std::function<bool(ZoneType)>& keep) {
  std::vector<OwnedZone> zones;
  world.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    if (!keep(zone.zone_type)) return;
    const Owner* owner = world.ecs.get<Owner>(e);
    if (owner == nullptr) return;
    zones.push_back(OwnedZone{pos.area, world::Rect{pos.x, pos.y, zone.width, zone.height}, owner->id});
  });
  return zones;
}

bool is_chop_eligible(const GameWorld& world, Entity entity) {
  if (!world.ecs.has<Choppable>(entity)) return false;
  if (const Growable* growable = world.ecs.get<Growable>(entity)) {
    return jobs::tasks::growable_chop_work(world, entity, *growable).has_value();
  }
  return true;
}

void harvest_zone_system(GameWorld& world, const ZoneTick& tick) {
  designate_picks(world, tick.harvest_zones, tick.harvest, DesignationKind::Harvest);
}

void haul_zone_system(GameWorld& world, const ZoneTick& tick) {
  designate_picks(world, tick.haul_zones, tick.haul, DesignationKind::Haul);
}

void forestry_zone_system(GameWorld& world, const ZoneTick& tick) {
  if (tick.forestry_zones.empty()) return;
  designate_picks(world, tick.forestry_zones, tick.chop, DesignationKind::Chop);
  designate_picks(world, tick.forestry_zones, tick.forestry_haul, DesignationKind::Haul);

  // The owner's other zones in the area keep their cells; they are listed once per owner and area,
  // not once per sowing zone, and only for plots with room left. Sowing makes no zones, so the
  // lists stay current through the pass.
  std::map<std::pair<std::string_view, std::string_view>, std::vector<world::Rect>> avoided_of;
  for (std::size_t i = 0; i < tick.sowing.size(); ++i) {
    if (tick.plot_full[i] != 0) continue;
    const SowingZone& zone = tick.sowing[i];
    const auto [it, added] = avoided_of.try_emplace({zone.owner_id, zone.area});
    if (added) {
      it->second = world::faction_owned_zone_rects_filtered(
          world, zone.owner_id, zone.area, [](const Zone& z) { return z.zone_type != ZoneType::Forestry; });
    }
    (void)building::sow_forestry_trees(world, zone.faction, zone.owner_id, zone.area, zone.rect, kForestrySapling,
                                    kForestryPlantLimit, it->second);
  }
}

}  // namespace ormela::systems
