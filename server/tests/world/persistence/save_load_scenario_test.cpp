// A running world saved, loaded into a new world and saved again: the two documents agree, and the
// state the load rebuilds agrees with the state the running world kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../../support/scenario.hpp"
#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "world/persistence/snapshot_codec.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"
#include "world/portal_edges.hpp"

namespace ormela::world::persistence {
namespace save_load_scenario_test {

using world::Entity;

// Saves the world and reads the text back with the snapshot reader, so two worlds can be compared
// by what their saves hold. A refused save or an unreadable text fails the test, but an empty
// snapshot is then returned so that the comparison still runs.
WorldSnapshot document(const world::GameWorld& world) {
  const WorldSaveText save = save_to_json(world);
  EXPECT_EQ(save.refusal, std::nullopt);
  SnapshotRead read = read_snapshot(save.text);
  EXPECT_TRUE(read.snapshot) << read.error;
  WorldSnapshot snapshot = read.snapshot.value_or(WorldSnapshot{});
  // Only the maps are sorted, so their order in the save does not matter to the comparison. The
  // entities keep the order in which they were written, and that order has to agree.
  std::sort(snapshot.maps.begin(), snapshot.maps.end(),
            [](const SavedMap& a, const SavedMap& b) { return a.id < b.id; });
  return snapshot;
}

// What the world derives from components, with entities named by their ids.
struct Derived {
  std::map<std::string, std::set<std::pair<std::int32_t, std::int32_t>>> blocked;
  std::map<std::string, std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t>> costs;
  std::map<std::string, std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t>> occupancy;
  std::map<std::string, std::set<std::string>> index;
  std::map<std::pair<std::string, int>, std::set<std::string>> candidates;  // by area and class
  // What the cell index lists on each filed entity's cell (sorted ids, repeats kept).
  std::map<std::string, std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::string>>> cells;
  friend bool operator==(const Derived&, const Derived&) = default;
};

// Collects the state through the world's own queries. Cells without a block, a cost or an occupant
// add no entry, so both worlds must agree on which entries exist as well as on their values.
Derived derived(const world::GameWorld& world) {
  Derived d;
  for (const auto& [area, map] : world.cartographer.maps()) {
    if (const auto* cells = world.cartographer.blocked_cells(area)) {
      for (const auto key : *cells) d.blocked[area].insert(world::unpack_cell(key));
    }
    if (const auto* cells = world.cartographer.movement_costs_in(area)) {
      for (const auto& [key, cost] : *cells) d.costs[area][world::unpack_cell(key)] = cost;
    }
  }
  // The areas come from the entities' positions and not from the cartographer's maps, so an area
  // without a map would still be looked at.
  std::set<std::string> areas;
  world.ecs.each<Position>([&](Entity, const Position& pos) { areas.insert(pos.area); });
  for (const std::string& area : areas) {
    const std::span<const Entity> entities = world.entities_in_area(area);
    for (const Entity e : entities) {
      d.index[area].insert(world.get_string_id(e).value_or("?"));
      const Position* pos = world.ecs.get<Position>(e);
      // An entity that the area lists but that has no position stays in the index and adds nothing
      // to the cells.
      if (pos == nullptr) continue;
      if (const std::uint32_t count = world.tile_occupancy_count(area, pos->x, pos->y)) {
        d.occupancy[area][{pos->x, pos->y}] = count;
      }
      std::vector<std::string>& listed = d.cells[area][{pos->x, pos->y}];
      // The first entity on a cell lists everyone there. Without this check a second one would
      // append the same names again, giving four entries for two logs on one cell.
      if (!listed.empty()) continue;
      for (const Entity on_cell : world.entities_at(area, pos->x, pos->y)) {
        listed.push_back(world.get_string_id(on_cell).value_or("?"));
      }
      std::sort(listed.begin(), listed.end());
    }
    for (std::size_t cls = 0; cls < world::kCandidateClassCount; ++cls) {
      for (const Entity e : world.candidates().in_area(static_cast<world::CandidateClass>(cls), area)) {
        d.candidates[{area, static_cast<int>(cls)}].insert(world.get_string_id(e).value_or("?"));
      }
    }
  }
  return d;
}

// The scenario content and "Mud", a patch of two by two cells that slows walkers.
registry::Registry content() {
  registry::Registry registry = ormela::testing::scenario_registry();
  registry::EntityDef mud = ormela::testing::scenario_def("Mud");
  mud.movement_cost = registry::MovementCostDef{6};
  mud.size = U32Pair{2, 2};
  ormela::testing::add_def(registry, std::move(mud));
  return registry;
}

// Plays a live world for a while, loads its save into an empty world with the same content, and
// compares first the documents, then the derived state.
TEST(SaveLoadScenarioTest, ARunningWorldComesBackAsItWas) {
  ormela::testing::Scenario s(content());
  s.area("map_ana", {"............",
                     "....~~......",
                     "............",
                     "............",
                     "............",
                     "............"});
  s.area("interior_1", 4, 4);
  const Entity ada = s.spawn("Colonist", "map_ana", 1, 1, "ana");
  const Entity bram = s.spawn("Colonist", "map_ana", 8, 4, "ana");
  s.spawn("Colonist", "interior_1", 2, 2, "bob");
  s.spawn("Rock", "map_ana", 6, 2);
  s.spawn("Mud", "map_ana", 5, 3);
  s.spawn("Log", "map_ana", 3, 3);
  s.spawn("Log", "map_ana", 3, 3);
  s.spawn("Rock", "interior_1", 0, 0);
  world::GameWorld& live = s.world();
  // A linked pair of open portals and the edge between them.
  const auto door = [&](const char* area, I32Pair at, const char* to, I32Pair there) {
    // The entity is spawned raw, so its portal edge is applied by hand right after.
    const auto [e, id] = live.spawn_raw(Position{at.first, at.second, area}, Teleporter{to, there.first, there.second, "Door"},
                                        PortalLink{true}, Owner{"ana"}, PendingPortalOffers{});
    world::apply_portal_edge(live, e);
    return e;
  };
  door("map_ana", {10, 5}, "interior_1", {3, 3});
  door("interior_1", {3, 3}, "map_ana", {10, 5});
  // The labels are worked out only once both doors stand, and replace the "Door" given at the
  // spawn.
  for (const Entity e : live.ecs.collect<Teleporter>()) {
    Teleporter* t = live.ecs.get<Teleporter>(e);
    t->label = live.teleporter_label_for(*t);
  }
  s.run(6);
  // The pawns are in the middle of their jobs and tasks.
  ASSERT_TRUE(live.ecs.has<world::Job>(ada));
  ASSERT_TRUE(live.ecs.has<world::ActiveTask>(bram));
  ASSERT_TRUE(live.ecs.has<world::FactionMember>(ada));
  // The two doors lead to each other, from (10, 5) to (3, 3) and back, and together count as one
  // portal.
  ASSERT_EQ(live.cartographer.portals().size(), 1u);

  const WorldSnapshot saved = document(live);
  // The new world gets its own registry built by the same function, so both worlds know the same
  // definitions, "Mud" included.
  world::GameWorld loaded(content(), world::Events{});
  ASSERT_EQ(load_from_json(loaded, save_to_json(live).text), std::nullopt);
  EXPECT_EQ(document(loaded), saved);
  EXPECT_EQ(derived(loaded), derived(live));
  // Two empty results would also be equal, so the comparison above only means something if the
  // live world has blocked cells, costs and candidates.
  EXPECT_FALSE(derived(live).blocked.empty());
  EXPECT_FALSE(derived(live).costs.empty());
  EXPECT_FALSE(derived(live).candidates.empty());
  // Each entity that was loaded has to be marked dirty.
  EXPECT_EQ(loaded.dirty.size(), loaded.ecs.size());
  EXPECT_EQ(loaded.tick, live.tick);
}

}  // namespace save_load_scenario_test
}  // namespace ormela::world::persistence
