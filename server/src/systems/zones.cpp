#include "systems/zones.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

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

// The owned zones grouped by area, groups in the order their areas first appear in the list, each
// group in the list's order. One island holds a zone or a few, so the groups are about as many as
// the zones: they are found through a map, not by walking the groups for every zone.
using ZonesOfArea = std::pair<std::string_view, std::vector<const OwnedZone*>>;

std::vector<ZonesOfArea> group_by_area(const std::vector<OwnedZone>& zones) {
  std::vector<ZonesOfArea> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (const OwnedZone& zone : zones) {
    const auto [it, added] = group_of.try_emplace(zone.area, groups.size());
    if (added) groups.emplace_back(zone.area, std::vector<const OwnedZone*>{});
    groups[it->second].second.push_back(&zone);
  }
  return groups;
}

// The stockpile rectangles of each area, so that an item is tested against the stockpiles of its
// own area only. An area with many stockpiles answers through a map of the cells they cover, so a
// test costs one lookup, not one per stockpile.
struct AreaStockpiles {
  std::vector<faction::Rect> rects;
  std::optional<world::FirstCover> cover;
};
using StockpilesByArea = std::unordered_map<std::string_view, AreaStockpiles>;

StockpilesByArea stockpiles_by_area(const GameWorld& world, const std::vector<StockpileZone>& stockpiles) {
  StockpilesByArea out;
  for (const StockpileZone& s : stockpiles) out[s.area].rects.push_back(s.rect);
  for (auto& [area, piles] : out) {
    if (piles.rects.size() <= kZonesTestedOneByOne) continue;
    const world::Carte* map = world.cartographer.get_map(area);
    piles.cover.emplace(piles.rects, map != nullptr ? map->width : 0, map != nullptr ? map->height : 0);
  }
  return out;
}

bool is_inside_any_stockpile(const Position& position, const StockpilesByArea& stockpiles) {
  const auto it = stockpiles.find(position.area);
  if (it == stockpiles.end()) return false;
  const AreaStockpiles& piles = it->second;
  if (piles.cover) return piles.cover->first_at(position.x, position.y).has_value();
  return faction::tile_in_any_rect(position.x, position.y, piles.rects);
}

// Calls visit(entity, position, zone) for every entity of `hits` (see first_zone_hits) that is
// still placed, with its zone. The world must not change during the visit.
template <class Visit>
void for_each_hit(const GameWorld& world, const std::vector<OwnedZone>& zones, const std::vector<ZoneHit>& hits,
                  Visit&& visit) {
  for (const auto& [entity, zone] : hits) {
    if (const Position* pos = world.ecs.get<Position>(entity)) visit(entity, *pos, zones[zone]);
  }
}

// The loose items among the zones' hits that are not designated, not claimed and not in any
// stockpile.
DesignationList haul_candidates(const GameWorld& world, const std::vector<OwnedZone>& zones,
                                const std::vector<ZoneHit>& hits) {
  const std::vector<StockpileZone> all_stockpiles = collect_stockpiles(world);
  const StockpilesByArea stockpiles = stockpiles_by_area(world, all_stockpiles);
  DesignationList list;
  for_each_hit(world, zones, hits, [&](Entity e, const Position& pos, const OwnedZone& zone) {
    if (!world.ecs.has<EntityType>(e) || !world.ecs.has<Haulable>(e)) return;
    if (world.ecs.has<Designated>(e) || world.ecs.has<Reserved>(e)) return;
    if (is_inside_any_stockpile(pos, stockpiles)) return;
    list.emplace_back(e, zone.owner_id);
  });
  return list;
}

void apply_designations(GameWorld& world, DesignationList list, DesignationKind kind) {
  for (auto& [target, owner] : list) world::designate_entity(world, target, kind, std::move(owner));
}

// A Forestry zone that sows: its faction, owner, area and rectangle.
struct SowingZone {
  Entity faction;
  std::string owner_id;
  std::string area;
  faction::Rect rect;
};

std::vector<SowingZone> collect_sowing_zones(const GameWorld& world) {
  std::vector<SowingZone> out;
  world.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    if (zone.zone_type != ZoneType::Forestry || !zone.replant_trees) return;
    const Owner* owner = world.ecs.get<Owner>(e);
    const world::FactionMember* member = world.ecs.get<world::FactionMember>(e);
    if (owner == nullptr || member == nullptr) return;
    out.push_back(SowingZone{member->faction, owner->id, pos.area, faction::Rect{pos.x, pos.y, zone.width, zone.height}});
  });
  return out;
}

}  // namespace

namespace {

// Room one walk over areas keeps from one area to the next.
struct HitScratch {
  std::vector<faction::Rect> rects;
  std::vector<world::RectHit> covered;
};

// Appends to `hits` every entity of the group's area standing in one of its zones, with the first
// zone that covers it (an index into `zones`), in store order.
void append_area_hits(const GameWorld& world, const std::vector<OwnedZone>& zones, const ZonesOfArea& group,
                      HitScratch& scratch, std::vector<ZoneHit>& hits) {
  const auto& [area, members] = group;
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

}  // namespace

std::vector<ZoneHit> first_zone_hits(const GameWorld& world, const std::vector<OwnedZone>& zones,
                                     utils::ShareWorkers* workers) {
  const std::vector<ZonesOfArea> groups = group_by_area(zones);
  std::vector<ZoneHit> hits;
  if (workers == nullptr || workers->threads() <= 1 || groups.size() < kMinAreasToSplit) {
    HitScratch scratch;
    for (const ZonesOfArea& group : groups) append_area_hits(world, zones, group, scratch, hits);
    return hits;
  }
  // The areas are read apart, consecutive runs of them by each piece, and the pieces' hits are
  // joined in the order of their runs: the list is the one a single walk would make.
  const std::size_t pieces = std::min(groups.size(), workers->threads() * kZonePiecesPerThread);
  std::vector<std::vector<ZoneHit>> piece_hits(pieces);
  workers->run(pieces, [&](std::size_t piece) {
    HitScratch scratch;
    const std::size_t from = piece * groups.size() / pieces;
    const std::size_t to = (piece + 1) * groups.size() / pieces;
    for (std::size_t g = from; g < to; ++g) append_area_hits(world, zones, groups[g], scratch, piece_hits[piece]);
  });
  std::size_t total = 0;
  for (const std::vector<ZoneHit>& part : piece_hits) total += part.size();
  hits.reserve(total);
  for (const std::vector<ZoneHit>& part : piece_hits) hits.insert(hits.end(), part.begin(), part.end());
  return hits;
}

std::vector<OwnedZone> collect_owned_zones(const GameWorld& world, const std::function<bool(ZoneType)>& keep) {
  std::vector<OwnedZone> zones;
  world.ecs.each<Position, Zone>([&](Entity e, const Position& pos, const Zone& zone) {
    if (!keep(zone.zone_type)) return;
    const Owner* owner = world.ecs.get<Owner>(e);
    if (owner == nullptr) return;
    zones.push_back(OwnedZone{pos.area, faction::Rect{pos.x, pos.y, zone.width, zone.height}, owner->id});
  });
  return zones;
}

std::vector<StockpileZone> collect_stockpiles(const GameWorld& world) {
  std::vector<StockpileZone> out;
  world.ecs.each<Position, Zone>([&](Entity, const Position& pos, const Zone& zone) {
    if (zone.zone_type != ZoneType::Stockpile) return;
    out.push_back(StockpileZone{pos.area, faction::Rect{pos.x, pos.y, zone.width, zone.height}});
  });
  return out;
}

bool position_in_zone(const Position& position, const OwnedZone& zone) {
  return position.area == zone.area && faction::point_in_rect(position.x, position.y, zone.rect);
}

bool is_inside_any_stockpile(const Position& position, const std::vector<StockpileZone>& stockpiles) {
  return std::any_of(stockpiles.begin(), stockpiles.end(), [&](const StockpileZone& s) {
    return s.area == position.area && faction::point_in_rect(position.x, position.y, s.rect);
  });
}

bool is_chop_eligible(const GameWorld& world, Entity entity) {
  if (!world.ecs.has<Choppable>(entity)) return false;
  if (const Growable* growable = world.ecs.get<Growable>(entity)) {
    return jobs::tasks::growable_chop_work(world, entity, *growable).has_value();
  }
  return true;
}

void apply_haul_designations(GameWorld& world, DesignationList list) {
  apply_designations(world, std::move(list), DesignationKind::Haul);
}

void harvest_zone_system(GameWorld& world, utils::ShareWorkers* workers) {
  const std::vector<OwnedZone> zones = collect_owned_zones(world, [](ZoneType t) { return t == ZoneType::Harvest; });
  DesignationList list;
  // A claim on a plant does not stop its harvest designation.
  for_each_hit(world, zones, first_zone_hits(world, zones, workers), [&](Entity e, const Position&, const OwnedZone& zone) {
    const Harvestable* harvestable = world.ecs.get<Harvestable>(e);
    if (harvestable == nullptr || !harvestable->harvestable || !world.ecs.has<Growable>(e)) return;
    if (world.ecs.has<Designated>(e)) return;
    list.emplace_back(e, zone.owner_id);
  });
  apply_designations(world, std::move(list), DesignationKind::Harvest);
}

void haul_zone_system(GameWorld& world, utils::ShareWorkers* workers) {
  const std::vector<OwnedZone> zones =
      collect_owned_zones(world, [](ZoneType t) { return t == ZoneType::Harvest || t == ZoneType::Haul; });
  apply_haul_designations(world, haul_candidates(world, zones, first_zone_hits(world, zones, workers)));
}

void forestry_zone_system(GameWorld& world, utils::ShareWorkers* workers) {
  const std::vector<OwnedZone> zones = collect_owned_zones(world, [](ZoneType t) { return t == ZoneType::Forestry; });
  if (zones.empty()) return;
  const std::vector<SowingZone> sowing = collect_sowing_zones(world);

  // The chop and the haul pass read the same entities in the same zones: designating moves and
  // makes nothing, so the hits are worked out once for both.
  const std::vector<ZoneHit> hits = first_zone_hits(world, zones, workers);
  // A claim on a tree does not stop its chop designation.
  DesignationList chop;
  for_each_hit(world, zones, hits, [&](Entity e, const Position&, const OwnedZone& zone) {
    if (!is_chop_eligible(world, e) || world.ecs.has<Designated>(e)) return;
    chop.emplace_back(e, zone.owner_id);
  });
  apply_designations(world, std::move(chop), DesignationKind::Chop);

  apply_haul_designations(world, haul_candidates(world, zones, hits));

  // The owner's other zones in the area keep their cells; they are listed once per owner and area,
  // not once per sowing zone. Sowing makes no zones, so the lists stay current through the pass.
  std::map<std::pair<std::string_view, std::string_view>, std::vector<faction::Rect>> avoided_of;
  for (const SowingZone& zone : sowing) {
    const auto [it, added] = avoided_of.try_emplace({zone.owner_id, zone.area});
    if (added) {
      it->second = faction::faction_owned_zone_rects_filtered(
          world, zone.owner_id, zone.area, [](const Zone& z) { return z.zone_type != ZoneType::Forestry; });
    }
    (void)world::sow_forestry_trees(world, zone.faction, zone.owner_id, zone.area, zone.rect, kForestrySapling,
                                    kForestryPlantLimit, it->second);
  }
}

}  // namespace ormela::systems
