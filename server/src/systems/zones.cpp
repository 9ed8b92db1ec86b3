#include "systems/zones.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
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

constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// Groups the zones of the lists by area into room.groups[0, room.group_count), groups in the order
// their areas first appear in the lists (the first list first). A zone whose area never held an
// entity has nothing on its cells and is left out. The groups are found through a table by area
// id and the room's lists are reused, so grouping allocates nothing per zone.
void group_by_area(const GameWorld& world, const std::array<const std::vector<OwnedZone>*, kZoneListCount>& lists,
                   ZoneReadRoom& room) {
  room.group_count = 0;
  room.group_of.assign(world.area_id_count(), kNoGroup);
  // Zones are mostly made area by area, so the area of the zone before is asked about first.
  std::string_view last_area;
  std::optional<world::AreaId> last_id;
  for (std::size_t list = 0; list < kZoneListCount; ++list) {
    if (lists[list] == nullptr) continue;
    for (std::size_t z = 0; z < lists[list]->size(); ++z) {
      const OwnedZone& zone = (*lists[list])[z];
      if (last_area.data() == nullptr || zone.area != last_area) {
        last_area = zone.area;
        last_id = world.area_id(zone.area);
      }
      if (!last_id) continue;
      std::uint32_t& group = room.group_of[static_cast<std::size_t>(*last_id)];
      if (group == kNoGroup) {
        const std::optional<std::uint32_t> candidates = world.candidates().area_number(zone.area);
        if (!candidates) continue;
        group = static_cast<std::uint32_t>(room.group_count);
        if (room.group_count == room.groups.size()) room.groups.emplace_back();
        ZoneReadRoom::AreaGroup& added = room.groups[room.group_count++];
        added.area = zone.area;
        added.candidates = *candidates;
        for (std::vector<std::uint32_t>& members : added.members) members.clear();
      }
      room.groups[group].members[list].push_back(static_cast<std::uint32_t>(z));
    }
  }
}

// The first of a list of rectangles of one area (in list order) that covers a cell, answered
// through a map of the first covering rectangle of each cell of the area's map, however few the
// rectangles are: a test costs one lookup, not one per rectangle, and nothing off the map (or in an
// area without one) is covered, as nothing stands there.
class FirstZone {
 public:
  FirstZone(const GameWorld& world, std::string_view area, std::span<const world::Rect> rects)
      : cover_(world::area_cover(world, area, rects)) {}
  std::optional<std::size_t> first_at(const Position& position) const {
    return cover_.first_at(position.x, position.y);
  }

 private:
  world::FirstCover cover_;
};

// The stockpile rectangles of one area, whoever owns them, read from the candidate index (which
// lists an area's stockpiles) into `rects`, so that an item is tested against the stockpiles of
// its own area only.
std::span<const world::Rect> area_stockpile_rects(const GameWorld& world, const ZoneReadRoom::AreaGroup& group,
                                                  std::vector<world::Rect>& rects) {
  rects.clear();
  for (const Entity e : world.candidates().in_numbered_area(world::CandidateClass::Stockpile, group.candidates)) {
    const Position* pos = world.ecs.get<Position>(e);
    const Zone* zone = world.ecs.get<Zone>(e);
    if (pos == nullptr || zone == nullptr) continue;
    rects.emplace_back(pos->x, pos->y, zone->width, zone->height);
  }
  return rects;
}

// A loose item that is not designated and not claimed (whether it lies in a stockpile is asked
// apart, as that needs the area's stockpiles).
bool loose_and_free(const GameWorld& world, Entity e) {
  if (!world.ecs.has<EntityType>(e) || !world.ecs.has<Haulable>(e)) return false;
  return !world.ecs.has<Designated>(e) && !world.ecs.has<Reserved>(e);
}

// A ripe plant without a designation; a claim on it does not stop its harvest designation.
bool wants_harvest(const GameWorld& world, Entity e) {
  const Harvestable* harvestable = world.ecs.get<Harvestable>(e);
  if (harvestable == nullptr || !harvestable->harvestable || !world.ecs.has<Growable>(e)) return false;
  return !world.ecs.has<Designated>(e);
}

// A tree that may be chopped, without a designation; a claim on it does not stop its chop
// designation.
bool wants_chop(const GameWorld& world, Entity e) {
  return is_chop_eligible(world, e) && !world.ecs.has<Designated>(e);
}

// Reads one area for one list: each member of the candidate class (the only entities the list's
// pass can pick) standing in one of the list's zones there, with the first zone that covers it,
// appended to `out` in store order when `wants` takes it.
template <class Wants>
void pick_in_zones(const GameWorld& world, const std::vector<OwnedZone>& zones, const ZoneReadRoom::AreaGroup& group,
                   ZoneList list, world::CandidateClass cls, ZoneReadRoom::Piece& piece, const Wants& wants,
                   std::vector<ZoneHit>& out) {
  const std::vector<std::uint32_t>& members = group.members[list];
  if (members.empty()) return;
  const std::span<const Entity> candidates = world.candidates().in_numbered_area(cls, group.candidates);
  if (candidates.empty()) return;
  piece.zones.clear();
  for (const std::uint32_t zone : members) piece.zones.push_back(zones[zone].rect);
  const FirstZone first(world, group.area, piece.zones);
  for (const Entity e : candidates) {
    const Position* pos = world.ecs.get<Position>(e);
    if (pos == nullptr) continue;
    const std::optional<std::size_t> zone = first.first_at(*pos);
    if (zone && wants(e, *pos)) out.push_back(ZoneHit{e, members[*zone]});
  }
}

// Reads one area for every list that has zones there.
void read_area(const GameWorld& world, const ZoneTick& tick, const ZoneReadRoom::AreaGroup& group,
               ZoneReadRoom::Piece& piece) {
  // The area's stockpiles are read once, and only when some item needs them.
  std::optional<FirstZone> stockpiles;
  const auto wants_haul = [&](Entity e, const Position& pos) {
    if (!loose_and_free(world, e)) return false;
    if (!stockpiles) stockpiles.emplace(world, group.area, area_stockpile_rects(world, group, piece.stockpiles));
    return !stockpiles->first_at(pos).has_value();
  };
  using world::CandidateClass;
  pick_in_zones(world, tick.harvest_zones, group, kHarvestList, CandidateClass::HarvestablePlant, piece,
                [&](Entity e, const Position&) { return wants_harvest(world, e); }, piece.harvest);
  pick_in_zones(world, tick.haul_zones, group, kHaulList, CandidateClass::HaulableItem, piece, wants_haul, piece.haul);
  pick_in_zones(world, tick.forestry_zones, group, kForestryList, CandidateClass::ChoppableTree, piece,
                [&](Entity e, const Position&) { return wants_chop(world, e); }, piece.chop);
  pick_in_zones(world, tick.forestry_zones, group, kForestryList, CandidateClass::HaulableItem, piece, wants_haul,
                piece.forestry_haul);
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

void append(std::vector<ZoneHit>& into, const std::vector<ZoneHit>& part) { into.insert(into.end(), part.begin(), part.end()); }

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
  ZoneReadRoom& room = tick.room;
  group_by_area(world, {&tick.harvest_zones, &tick.haul_zones, &tick.forestry_zones}, room);
  room.piece_count = pieces_for(room.group_count, workers);
  if (room.pieces.size() < room.piece_count) room.pieces.resize(room.piece_count);
  for (std::size_t p = 0; p < room.piece_count; ++p) {
    ZoneReadRoom::Piece& piece = room.pieces[p];
    for (std::vector<ZoneHit>* picks : {&piece.harvest, &piece.haul, &piece.chop, &piece.forestry_haul}) picks->clear();
  }
  read_in_pieces(room.group_count, workers, [&](std::size_t from, std::size_t to, std::size_t piece) {
    for (std::size_t g = from; g < to; ++g) read_area(world, tick, room.groups[g], room.pieces[piece]);
  });
  for (std::size_t p = 0; p < room.piece_count; ++p) {
    const ZoneReadRoom::Piece& piece = room.pieces[p];
    append(tick.harvest, piece.harvest);
    append(tick.haul, piece.haul);
    append(tick.chop, piece.chop);
    append(tick.forestry_haul, piece.forestry_haul);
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

  // The owner's other zones in the area keep their cells; their cover is worked out once per owner
  // and area, not once per sowing zone, and only for plots with room left, so each cell of a plot
  // is tested with one lookup whatever the number of zones. Sowing makes no zones, so the covers
  // stay current through the pass.
  using OwnerArea = std::pair<std::string_view, std::string_view>;
  std::map<OwnerArea, world::FirstCover> avoided_of;
  for (std::size_t i = 0; i < tick.sowing.size(); ++i) {
    if (tick.plot_full[i] != 0) continue;
    const SowingZone& zone = tick.sowing[i];
    const OwnerArea key{zone.owner_id, zone.area};
    auto it = avoided_of.find(key);
    if (it == avoided_of.end()) {
      const std::vector<world::Rect> rects =
          world::faction_owned_zone_rects_except(world, zone.owner_id, zone.area, ZoneType::Forestry);
      it = avoided_of.emplace(key, world::area_cover(world, zone.area, rects)).first;
    }
    (void)building::sow_forestry_trees(world, zone.faction, zone.owner_id, zone.area, zone.rect, kForestrySapling,
                                    kForestryPlantLimit, it->second);
  }
}

}  // namespace ormela::systems
