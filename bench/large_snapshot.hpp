/*
 * Builds a WorldSnapshot from index arithmetic alone, with no random numbers, so two calls give
 * equal snapshots. large_world fills the maps first, then the portal edges that name them, then
 * the entities, taking an entity's map from i % kMaps and its kind from i % 10. The builders for
 * pawns, items, trees and zones start from placed and add their own components, while faction
 * gives no position. Members find their faction by the text that faction_id produces.
 */
#pragma once

// A large world as a snapshot, for the benchmarks of the snapshot document and of saving and
// loading: 100,000 entities (the players' factions, one per map, then pawns with jobs and running
// tasks, item stacks, trees and zones, each member of a faction that the snapshot holds, so a load
// resolves every membership and logs nothing) on 40 island maps joined by portal edges.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "world/persistence/saved_records.hpp"

namespace ormela::bench {

using namespace ormela::world::persistence;

constexpr std::size_t kEntities = 100000;
constexpr std::size_t kMaps = 40;
constexpr std::uint32_t kMapWidth = 48;
constexpr std::uint32_t kMapHeight = 36;

// The product is cut to its low 32 bits, which scatters the leading digits of neighbouring ids;
// the index in the last twelve digits keeps them distinct. For i = 1 the result is
// 9e3779b1-4e7d-4c1a-8f00-000000000001.
inline std::string id_for(std::size_t i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08x-4e7d-4c1a-8f00-%012zx", static_cast<unsigned>(i * 2654435761u), i);
  return buf;
}

// Entity i with its id and a cell of `area` spread over the map.
inline SavedEntity placed(std::size_t i, const std::string& area) {
  SavedEntity e;
  e.id = id_for(i);
  // Entity 100 lands on (4, 28). The cells repeat every 144 indices, the least common multiple of
  // 48 and 36, so many entities share a cell.
  e.position = Position{static_cast<std::int32_t>(i % kMapWidth), static_cast<std::int32_t>(i % kMapHeight), area};
  return e;
}

// The id of the faction of map `m`'s player.
inline std::string faction_id(std::size_t m) { return "player_" + std::to_string(m); }

inline SavedEntity faction(std::size_t m) {
  SavedEntity e;
  e.id = faction_id(m);
  e.faction = Faction{e.id, "Player " + std::to_string(m)};
  return e;
}

inline SavedEntity pawn(std::size_t i, const std::string& area) {
  SavedEntity e = placed(i, area);
  e.render = Render{static_cast<std::uint32_t>(i % 8), 2, 1, 1, 3};
  e.name = Name{"Ada Brook", "Ada", "Brook"};
  e.pawn = Pawn{73.25 + static_cast<double>(i % 100) / 7.0, "Working"};
  e.owner = Owner{faction_id(i % kMaps)};
  e.hunger = Hunger{41.7 + static_cast<double>(i % 13), 100.0};
  e.tiredness = Tiredness{12.125, 100.0};
  e.mood = Mood{0.6180339887};
  e.vitality = Vitality{100.0, 100.0};
  e.inventory = Inventory{{"Berry"}, 1};
  e.entity_type = EntityType("Colonist");
  e.work_preferences = WorkPreferences{};
  e.skills = Skills{{{WorkKindName("Chop"), 120}, {WorkKindName("Haul"), 35}}};
  e.combat_disposition = CombatDisposition::Brave;
  e.eyes = Eyes{8};
  // The ids name the next two entities. Both exist for every pawn large_world makes, since the
  // last pawn is entity 99,991.
  e.job = SavedJob{
      world::JobType::Chop, 1, world::SavedForm<world::job_data::TargetEntity>{id_for(i + 1)}, {id_for(i + 2)}};
  e.active_task =
      SavedActiveTask{world::SavedForm<world::task::Chop>{id_for(i + 1), 60}, static_cast<std::uint32_t>(i % 60)};
  e.move_path = MovePath{{AreaStep{area, {{1, 2}, {2, 2}, {3, 3}, {4, 3}}}}, 0, 1};
  e.faction_member = faction_id(i % kMaps);
  return e;
}

inline SavedEntity item(std::size_t i, const std::string& area) {
  SavedEntity e = placed(i, area);
  e.render = Render{4, 7, 1, 1, 1};
  e.name = Name{"Log", "", ""};
  e.item_stack = ItemStack{static_cast<std::uint32_t>(1 + i % 20), 20};
  e.entity_type = EntityType("Log");
  e.haulable = true;
  return e;
}

inline SavedEntity tree(std::size_t i, const std::string& area) {
  SavedEntity e = placed(i, area);
  e.render = Render{0, 5, 1, 2, 2};
  e.name = Name{"Oak", "", ""};
  e.blocking = true;
  e.choppable = Choppable{90};
  e.entity_type = EntityType("Tree");
  e.growable = Growable{0.4375 * static_cast<double>(i % 4), 1.0, static_cast<std::uint32_t>(i % 3), 3};
  e.growth_sprites = GrowthSprites{{{0, 5}, {1, 5}, {2, 5}}};
  if (i % 5 == 0) e.designated = Designated{DesignationKind::Chop, "player_1"};
  return e;
}

inline SavedEntity zone(std::size_t i, const std::string& area) {
  SavedEntity e = placed(i, area);
  e.render = Render{0, 0, 1, 1, 0};
  e.name = Name{"Stockpile", "", ""};
  // Unlike a pawn, a zone belongs to player_1 whichever map it lies on, so kMaps must be at least
  // 2 for that faction to exist.
  e.owner = Owner{"player_1"};
  e.zone = Zone{ZoneType::Stockpile, 6, 4, false};
  e.faction_member = "player_1";
  return e;
}

inline WorldSnapshot large_world() {
  WorldSnapshot snapshot;
  snapshot.current_tick = 1234567;
  for (std::size_t m = 0; m < kMaps; ++m) {
    SavedMap map{"map_player_" + std::to_string(m), {}, kMapWidth, kMapHeight, "Island", "player_" + std::to_string(m)};
    map.grid.assign(kMapHeight, std::vector<TileKind>(kMapWidth, TileKind::Grass));
    // One water tile per row, seven columns further each time and wrapped at the width: row 10
    // gets column 70 % 48 = 22.
    for (std::uint32_t y = 0; y < kMapHeight; ++y) map.grid[y][(y * 7) % kMapWidth] = TileKind::Water;
    snapshot.maps.push_back(std::move(map));
  }
  // A chain of 39 edges, not a ring. Both cells fit a 48 by 36 map and miss its water tiles.
  for (std::size_t m = 0; m + 1 < kMaps; ++m) {
    snapshot.portals.push_back(SavedPortalEdge{snapshot.maps[m].id, {3, 4}, snapshot.maps[m + 1].id, {40, 30}});
  }
  snapshot.entities.reserve(kEntities);
  for (std::size_t m = 0; m < kMaps; ++m) snapshot.entities.push_back(faction(m));
  // Starts at kMaps because the factions took the first slots, so entity i sits at index i and the
  // total is kEntities.
  for (std::size_t i = kMaps; i < kEntities; ++i) {
    const std::string& area = snapshot.maps[i % kMaps].id;
    // As 10 divides 40, i % 10 is also the last digit of the map number, so a map holds one kind:
    // map 12 gets only item stacks.
    switch (i % 10) {
      case 0:
      case 1: snapshot.entities.push_back(pawn(i, area)); break;
      case 2:
      case 3:
      case 4:
      case 5: snapshot.entities.push_back(item(i, area)); break;
      case 6:
      case 7:
      case 8: snapshot.entities.push_back(tree(i, area)); break;
      default: snapshot.entities.push_back(zone(i, area)); break;
    }
  }
  return snapshot;
}

}  // namespace ormela::bench
