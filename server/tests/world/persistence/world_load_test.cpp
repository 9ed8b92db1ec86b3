#include "world/persistence/world_load.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../../support/stderr_capture.hpp"
#include "../../support/world_lists.hpp"
#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "snapshot_text.hpp"
#include "world/persistence/snapshot_codec.hpp"
#include "world/persistence/world_save.hpp"
#include "world_fixture.hpp"

namespace ormela::world::persistence {
namespace world_load_test {

using test::add;
using test::bare_world;
using world::Entity;

// A world with a little of everything, to show that a refused load leaves it as it was.
world::GameWorld populated_world() {
  world::GameWorld world = bare_world();
  world.tick = 99;
  world.cartographer.create_map("map_ann", 4, 4);
  world.cartographer.set_owner("map_ann", "ann");
  world.cartographer.add_portal("map_ann", {0, 0}, "map_bob", {1, 1});
  world.cartographer.set_blocking("map_ann", 2, 2, true);
  const Entity pawn = add(world, "pawn", Pawn{50.0, "Idle"});
  world.set_position(pawn, Position{1, 1, "map_ann"});
  const Entity log = add(world, "log", ItemStack{3, 10});
  world.set_position(log, Position{3, 3, "map_ann"});
  world.destroy_entity(log);
  world.mark_dirty(pawn);
  return world;
}

TEST(WorldLoadTest, ARefusedDocumentLeavesThePopulatedWorldAsItWas) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string valid_entity = R"({"id":"a","position":{"x":1,"y":2,"area":"map_a"}})";
  const Case cases[] = {
      {"", "JSON parse error: EOF while parsing a value at line 1 column 0"},
      {"  \n ", "JSON parse error: EOF while parsing a value at line 2 column 1"},
      // Every record is read before anything is created: the fault of the last entity refuses all.
      {test::document_with_entity(valid_entity + R"(,{"id":"b","position":{"x":1}})"),
       "JSON parse error: missing field `y` at line 1 column 127"},
      {R"({"version":2,"maps":[],"portals":[],"entities":[]})", "Unsupported save version: 2"},
      // A reader fault is reported before the version is looked at.
      {R"({"version":2,"maps":[],"portals":[],"entities":[]} x)",
       "JSON parse error: trailing characters at line 1 column 52"},
      {R"({"version":1,"maps":[{"id":"map_a","grid":[["Grass","Grass"],["Grass"]],"width":2,"height":2,)"
       R"("display_name":"A"}],"portals":[],"entities":[]})",
       "map 'map_a' grid does not match its width and height"},
      {R"({"version":1,"maps":[{"id":"map_a","grid":[["Grass"]],"width":1,"height":2,)"
       R"("display_name":"A"}],"portals":[],"entities":[]})",
       "map 'map_a' grid does not match its width and height"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    world::GameWorld world = populated_world();
    const std::string before = save_to_json(world).text;
    const auto ids = world.ids();
    const auto dirty = world.dirty;
    const auto occupancy = testing_support::occupancy_by_cell(world);
    EXPECT_EQ(load_from_json(world, c.text), c.error);
    EXPECT_EQ(save_to_json(world).text, before);
    EXPECT_EQ(world.ids(), ids);
    EXPECT_EQ(world.dirty, dirty);
    EXPECT_EQ(testing_support::occupancy_by_cell(world), occupancy);
    EXPECT_EQ(world.destroy_list().size(), 1u);
    EXPECT_TRUE(world.cartographer.is_marked_blocked("map_ann", 2, 2));
    EXPECT_EQ(world.tick, 99u);
  }
}

// Marks what it was raised on, so a test sees whether any creation handler ran.
void mark_created(world::GameWorld& world, Entity entity, world::Payload&) {
  world.ecs.insert(entity, Mood{42.0});
}

TEST(WorldLoadTest, TheSnapshotReplacesTheWorldEntityByEntity) {
  world::GameWorld world = populated_world();
  world.events.on(world::Event::on_create, "test", mark_created);
  const std::string text =
      R"({"version":1,"maps":[)"
      R"({"id":"map_a","grid":[["Grass"]],"width":1,"height":1,"display_name":"First"},)"
      R"({"id":"map_a","grid":[["Water","Water"]],"width":2,"height":1,"display_name":"Second"}],)"
      R"("portals":[{"area_a":"map_a","pos_a":[0,0],"area_b":"nowhere","pos_b":[5,5]},)"
      R"({"area_a":"map_a","pos_a":[0,0],"area_b":"nowhere","pos_b":[5,5]}],)"
      R"("entities":[{"id":"only-id"},)"
      R"({"id":"twin","name":{"full":"First","first":"","last":""}},)"
      R"({"id":"pawn","pawn":{"energy":1.0,"activity":"Sleeping"},"sleeping":null,"blocking":false,)"
      R"("hostile":true,"haulable":false,"entity_type":"NoSuchDefinition","job":{"kind":"Attack","state":1,)"
      R"("data":{"TargetEntity":{"entity":"twin"}},"exclude":[]}},)"
      R"({"id":"twin","name":{"full":"Second","first":"","last":""}}]})";
  testing_support::StderrCapture log;
  ASSERT_EQ(load_from_json(world, text), std::nullopt);
  EXPECT_EQ(log.text(), "[load] Duplicate id 'twin': the earlier entity loses it\n");

  EXPECT_EQ(world.tick, 0u);  // no current_tick in the document
  ASSERT_EQ(world.cartographer.maps().size(), 1u);
  EXPECT_EQ(world.cartographer.get_map("map_a")->display_name, "Second");
  EXPECT_EQ(world.cartographer.portals().size(), 2u);
  EXPECT_TRUE(world.destroy_list().empty());  // the pending destruction went with the old store
  EXPECT_EQ(world.ecs.size(), 4u);
  EXPECT_EQ(world.entity_by_id("log"), std::nullopt);

  const Entity only_id = *world.entity_by_id("only-id");
  EXPECT_EQ(world.ecs.all_entities().front(), only_id);
  EXPECT_FALSE(world.ecs.has<Mood>(only_id));  // no creation handler ran for any entity
  EXPECT_EQ(world.ecs.count<Mood>(), 0u);

  const Entity pawn = *world.entity_by_id("pawn");
  EXPECT_TRUE(world.ecs.has<Sleeping>(pawn));
  EXPECT_FALSE(world.ecs.has<Blocking>(pawn));
  EXPECT_TRUE(world.ecs.has<Hostile>(pawn));
  EXPECT_FALSE(world.ecs.has<Haulable>(pawn));
  EXPECT_FALSE(world.ecs.has<Eyes>(pawn));  // no default added
  EXPECT_EQ(*world.ecs.get<EntityType>(pawn), EntityType("NoSuchDefinition"));

  // A repeated id: the later record takes the id, and references to it resolve to that one.
  const Entity twin = *world.entity_by_id("twin");
  EXPECT_EQ(world.ecs.get<Name>(twin)->full, "Second");
  EXPECT_EQ(world.ecs.count<Name>(), 2u);
  for (const Entity e : world.ecs.all_entities()) {
    const Name* name = world.ecs.get<Name>(e);
    if (name != nullptr && name->full == "First") {
      EXPECT_EQ(world.id_text(e), "");  // the earlier one lost it
    }
  }
  EXPECT_EQ(std::get<world::job_data::TargetEntity>(world.ecs.get<world::Job>(pawn)->data).entity, twin);

  // Every entity is marked for the first broadcast, nothing else is pending.
  EXPECT_EQ(world.dirty.size(), 4u);
  EXPECT_TRUE(world.area_departures().empty());
}

// What every index of places says of a world, by ids: each area's entities, each cell's entities
// and occupancy, and each area's members of every candidate class and of every entity type.
std::vector<std::string> index_listing(const world::GameWorld& world, const std::vector<std::string>& areas,
                                       const std::vector<std::string>& types) {
  constexpr std::int32_t kSide = 4;
  const auto ids = [&](std::span<const Entity> entities) {
    std::string out;
    for (const Entity e : entities) out += std::string(world.id_text(e)) + " ";
    return out;
  };
  std::vector<std::string> out;
  for (const std::string& area : areas) {
    out.push_back(area + ": " + ids(world.entities_in_area(area)));
    for (std::int32_t x = 0; x < kSide; ++x) {
      for (std::int32_t y = 0; y < kSide; ++y) {
        out.push_back(area + " cell " + std::to_string(x) + "," + std::to_string(y) + ": " +
                      ids(world.entities_at(area, x, y)) + "counted " +
                      std::to_string(world.tile_occupancy_count(area, x, y)));
      }
    }
    for (std::size_t c = 0; c < world::kCandidateClassCount; ++c) {
      out.push_back(area + " class " + std::to_string(c) + ": " +
                    ids(world.candidates().in_area(static_cast<world::CandidateClass>(c), area)));
    }
    for (const std::string& type : types) {
      out.push_back(area + " type " + type + ": " + ids(world.candidates().of_type_in_area(type, area)));
    }
  }
  return out;
}

// A loaded world files its entities in every index of places exactly as the world they were saved
// from, where each entity was filed as it was made and as its components changed: the same lists
// in the same (store) order, the same occupancy; entities without a place are in none.
TEST(WorldLoadTest, ALoadedWorldIsFiledInEveryIndexAsTheWorldItWasSavedFrom) {
  world::GameWorld before = bare_world();
  before.cartographer.create_map("map_a", 4, 4);
  before.cartographer.create_map("map_b", 4, 4);
  add(before, "zone", Position{0, 0, "map_a"}, Zone{ZoneType::Stockpile, 2, 2, false});
  add(before, "pawn", Position{1, 1, "map_a"}, Pawn{50.0, "Idle"}, Vitality{10.0, 10.0}, Hostile{});
  const Entity berry = add(before, "berry", Position{1, 1, "map_a"}, EntityType("Berry"), Edible{});
  add(before, "tree", Position{2, 3, "map_b"}, EntityType("Tree"),
      Designated{DesignationKind::Chop, "ann"});
  add(before, "carried", EntityType("Berry"), Edible{});  // no place
  add(before, "bed", Position{3, 0, "map_b"}, Sleepable{}, EntityType("Bed"));
  add(before, "site", Position{1, 1, "map_a"}, UnderConstruction{}, Buildable{}, EntityType("Wall"));
  add(before, "bench", Position{3, 3, "map_a"}, Workshop{}, LeisureItem{});
  // Changes after the making: a component gained, an entity moved to another area.
  before.ecs.insert(berry, Designated{DesignationKind::Harvest, "ann"});
  before.set_position(berry, Position{0, 2, "map_b"});

  world::GameWorld after = populated_world();
  ASSERT_EQ(load_from_json(after, save_to_json(before).text), std::nullopt);
  const std::vector<std::string> areas = {"map_a", "map_b"};
  const std::vector<std::string> types = {"Berry", "Tree", "Bed", "Wall"};
  EXPECT_EQ(index_listing(after, areas, types), index_listing(before, areas, types));
  EXPECT_EQ(after.candidates().filed_count(world::CandidateClass::Edible), 1u);  // the carried one is not filed
  EXPECT_EQ(after.ids(), before.ids());
}

// The snapshot's maps in id order, so that two snapshots compare whatever their map order.
WorldSnapshot normalised(WorldSnapshot snapshot) {
  std::sort(snapshot.maps.begin(), snapshot.maps.end(),
            [](const SavedMap& a, const SavedMap& b) { return a.id < b.id; });
  return snapshot;
}

WorldSnapshot saved(const world::GameWorld& world) { return normalised(snapshot_world(world)); }

// Every saved field survives save -> load -> save; what a load recomputes (the teleporter's label
// and the edge of an open linked portal) and references to ids the file lacks are the only changes.
TEST(WorldLoadTest, EveryFieldRoundTrips) {
  WorldSnapshot original;
  original.current_tick = 12345;
  original.maps = {SavedMap{"map_\"ann\"", {{TileKind::Grass}}, 1, 1, "Ann", "ann"},
                   SavedMap{"interior_1", {{TileKind::Sand, TileKind::Stone}}, 2, 1, "  House ", std::nullopt}};
  SavedEntity every = test::entity_with_every_field();
  original.entities.push_back(every);
  for (const char* id : {"bp-1", "x-1", "log-1", "ann"}) original.entities.push_back(test::only_id(id));
  const std::string text = write_snapshot(original).text;

  testing_support::StderrCapture log;
  world::GameWorld first = bare_world();
  ASSERT_EQ(load_from_json(first, text), std::nullopt);
  const WorldSnapshot once = saved(first);
  world::GameWorld second = bare_world();
  ASSERT_EQ(load_from_json(second, write_snapshot(once).text), std::nullopt);
  EXPECT_EQ(saved(second), once);

  WorldSnapshot expected = normalised(original);
  SavedEntity& changed = expected.entities[0];
  changed.teleporter->label = "Go to House";
  changed.job->exclude = {"x-1"};
  expected.portals = {SavedPortalEdge{"map_\"ann\"", {-3, 4}, "interior_1", {-1, 0}}};
  EXPECT_EQ(once, expected);
  EXPECT_EQ(log.text(), "");
}

}  // namespace world_load_test
}  // namespace ormela::world::persistence
