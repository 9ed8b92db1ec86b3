#include "world/persistence/world_save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <limits>
#include <string_view>
#include <string>
#include <vector>

#include "utils/mapped_region.hpp"
#include "utils/share_workers.hpp"
#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "world/persistence/snapshot_codec.hpp"
#include "world/persistence/world_load.hpp"
#include "snapshot_text.hpp"
#include "world_fixture.hpp"
#include "../../support/resident_memory.hpp"

namespace ormela::world::persistence {
namespace world_save_test {

// The saved forms of the live job data and tasks.
template <class T>
using Saved = world::SavedForm<T>;
namespace live_task = world::task;
namespace live_data = world::job_data;

using test::add;
using test::bare_world;
using world::Entity;

// What a room keeps between saves is about one text's worth: the region's memory past the rooms
// that the next save of the same text lays out goes back to the system, and the text before it
// stays as it was.
TEST(WorldSaveTest, AKeptRegionHoldsAboutOneText) {
  const std::size_t page = testing_support::system_page_bytes();
  constexpr std::size_t kRegionPages = 64;
  constexpr std::size_t kHead = 1000;
  constexpr std::size_t kBody = 5000;
  SaveTextPieces save;
  save.region = utils::MappedRegion(kRegionPages * page);
  // Every page touched, as the rooms of a first save laid out from generous estimates may be.
  std::memset(save.region.data(), 'x', save.region.size());
  save.pieces = {std::string_view(save.region.data(), kHead),
                 std::string_view(save.region.data() + 4 * page, kBody), "]}"};
  const std::size_t text = save.size();
  const char* const memory = save.region.data();

  const utils::MappedRegion kept = kept_region(std::move(save));
  ASSERT_EQ(kept.data(), memory);
  const std::size_t resident = testing_support::resident_bytes(kept.data(), kept.size());
  EXPECT_GE(resident, text);
  EXPECT_LE(resident, (text + text / 4 + page - 1) / page * page);
  EXPECT_EQ(std::string_view(kept.data(), kHead), std::string(kHead, 'x'));
}

TEST(WorldSaveTest, AnEmptyWorldIsTheEmptyDocument) {
  world::GameWorld world = bare_world();
  const WorldSaveText save = save_to_json(world);
  EXPECT_EQ(save.text, R"({"version":1,"current_tick":0,"maps":[],"portals":[],"entities":[]})");
  EXPECT_EQ(save.refusal, std::nullopt);
}

// A world of a map, an edge and entities that show every rule of the walk.
struct SavedScene {
  world::GameWorld world = bare_world();
  Entity pawn, no_id, bare, faction, doomed;

  SavedScene() {
    world.tick = 250;
    world.cartographer.create_map("map_ann", 3, 2);
    world.cartographer.set_owner("map_ann", "ann");
    world.cartographer.set_display_name("map_ann", "Gull Rock");
    world.cartographer.add_portal("map_ann", {1, 1}, "interior_1", {0, 0});
    no_id = world.store_entity(Position{2, 1, "map_ann"}, Render{});
    faction = add(world, "ann");
    bare = add(world, "bare");
    doomed = add(world, "doomed", Position{0, 0, "map_ann"});
    pawn = add(world, "pawn", Position{1, 0, "map_ann"}, Pawn{80.0, "Idle"}, Blocking{}, Sleeping{}, Hostile{},
               Hunger{10.0, 100.0});
    world::Job job;
    job.kind = world::JobType::Attack;
    job.state = 2;
    job.data = world::job_data::TargetEntity{no_id};
    job.exclude = {no_id, bare};
    world.ecs.insert(pawn, job);
    world.ecs.insert(pawn, world::ActiveTask{world::task::Melee{no_id, 3}, 4});
    world.ecs.insert(pawn, world::EatNeedCooldown{17});
    world.ecs.insert(pawn, world::FactionMember{faction});
    world.ecs.insert(bare, world::FactionMember{no_id});
    // Destruction asked for earlier in this tick: still in the store with its id.
    world.destroy_entity(doomed);
    world.dirty.clear();
  }
};

TEST(WorldSaveTest, TheWalkCopiesWhatHasAnIdAndNamesOthersByTheirIds) {
  SavedScene scene;
  const WorldSnapshot snapshot = snapshot_world(scene.world);
  EXPECT_EQ(snapshot.current_tick, 250u);
  ASSERT_EQ(snapshot.maps.size(), 1u);
  EXPECT_EQ(snapshot.maps[0].grid, std::vector<std::vector<TileKind>>(2, std::vector<TileKind>(3, TileKind::Grass)));
  EXPECT_EQ(snapshot.maps[0].owner_id, "ann");
  EXPECT_EQ(snapshot.maps[0].display_name, "Gull Rock");
  EXPECT_EQ(snapshot.portals, (std::vector<SavedPortalEdge>{{"map_ann", {1, 1}, "interior_1", {0, 0}}}));

  std::vector<std::string> ids;
  for (const SavedEntity& e : snapshot.entities) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ann", "bare", "doomed", "pawn"}));  // store order, no id-less one

  SavedEntity bare;
  bare.id = "bare";
  EXPECT_EQ(snapshot.entities[0], test::only_id("ann"));
  EXPECT_EQ(snapshot.entities[1], bare);  // a faction without id leaves no membership
  EXPECT_EQ(*snapshot.entities[2].position, (Position{0, 0, "map_ann"}));

  const SavedEntity& pawn = snapshot.entities[3];
  EXPECT_EQ(pawn.blocking, true);
  EXPECT_EQ(pawn.hostile, true);
  EXPECT_EQ(pawn.haulable, std::nullopt);
  EXPECT_TRUE(pawn.sleeping.has_value());
  EXPECT_EQ(*pawn.pawn, (Pawn{80.0, "Idle"}));
  EXPECT_EQ(*pawn.hunger, (Hunger{10.0, 100.0}));
  EXPECT_EQ(*pawn.job, (SavedJob{world::JobType::Attack, 2, Saved<live_data::TargetEntity>{""}, {"bare"}}));
  EXPECT_EQ(*pawn.active_task, (SavedActiveTask{Saved<live_task::Melee>{"", 3}, 4}));
  EXPECT_EQ(pawn.eat_need_cooldown, 17u);
  EXPECT_EQ(*pawn.faction_member, "ann");
}

TEST(WorldSaveTest, SavingChangesNothingAndTwoSavesAgree) {
  SavedScene scene;
  world::GameWorld& world = scene.world;
  utils::ChaChaRng generator_before = world.rng.generator;
  const std::size_t destroy_pending = world.destroy_list().size();
  const auto ids_before = world.ids();

  const WorldSaveText first = save_to_json(world);
  const WorldSaveText second = save_to_json(world);
  EXPECT_EQ(read_snapshot(first.text).snapshot, read_snapshot(second.text).snapshot);
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_EQ(world.ids(), ids_before);
  EXPECT_EQ(world.destroy_list().size(), destroy_pending);
  EXPECT_EQ(world.tick, 250u);
  EXPECT_EQ(world.rng.generator.next_u64(), generator_before.next_u64());
}

TEST(WorldSaveTest, ANumberThatIsNotFiniteNamesItsEntity) {
  world::GameWorld world = bare_world();
  add(world, "fine", Hunger{1.0, 2.0});
  add(world, "broken", Mood{std::numeric_limits<double>::infinity()});
  const WorldSaveText save = save_to_json(world);
  EXPECT_EQ(save.refusal, "entity 'broken' holds a number that is not finite");
}

// The saved entity record's keys in their order, written out here rather than taken from the
// code's table, so that a key moved in that table shows as a changed file format.
constexpr std::array<std::string_view, 56> kSavedEntityKeys{
    "id",           "position",         "render",           "name",
    "tile",         "pawn",             "blocking",         "movement_cost",
    "owner",        "teleporter",       "hunger",           "tiredness",
    "mood",         "edible",           "perishable",       "leisure_item",
    "sleepable",    "sleeping",         "inventory",        "item_stack",
    "entity_type",  "harvestable",      "choppable",        "mineable",
    "designated",   "zone",             "size",             "buildable",
    "under_construction", "plantable",  "being_planted",    "interior_layout",
    "workshop",     "growable",         "growth_sprites",   "work_preferences",
    "skills",       "move_path",        "workshop_state",   "suspended_work_order",
    "vitality",     "combat_disposition", "hostile",        "portal_link",
    "pending_portal_offers", "eyes",    "reserved",         "haulable",
    "job",          "active_task",      "eat_need_cooldown", "faction",
    "faction_goals", "faction_work_orders", "planner_state", "faction_member"};

// The keys of the JSON object that starts at `from`, in their order, nested objects passed over.
std::vector<std::string> object_keys(std::string_view text, std::size_t from) {
  std::vector<std::string> keys;
  int depth = 0;
  bool expect_key = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (depth == 1 && expect_key) keys.emplace_back(text.substr(i + 1, end - i - 1));
      expect_key = false;
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      expect_key = depth == 1;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) break;
    } else if (c == ',') {
      expect_key = depth == 1;
    }
  }
  return keys;
}

TEST(WorldSaveTest, AnEntityWithEveryFieldIsWrittenWithTheRecordsKeysInOrder) {
  WorldSnapshot original;
  original.current_tick = 321;
  original.maps = {SavedMap{"map_\"ann\"", {{TileKind::Grass}}, 1, 1, "Ann", "ann"},
                   SavedMap{"interior_1", {{TileKind::Sand, TileKind::Stone}}, 2, 1, "House", std::nullopt}};
  original.portals = {SavedPortalEdge{"map_\"ann\"", {0, 0}, "interior_1", {1, 0}}};
  const SavedEntity every = test::entity_with_every_field();
  original.entities.push_back(every);
  for (const char* id : {"bp-1", "x-1", "log-1", "ann"}) original.entities.push_back(test::only_id(id));
  world::GameWorld world = bare_world();
  ASSERT_EQ(load_from_json(world, write_snapshot(original).text), std::nullopt);

  const std::string text = save_to_json(world).text;
  const std::size_t at = text.find("{\"id\":\"" + every.id + "\"");
  ASSERT_NE(at, std::string::npos) << text;
  const std::vector<std::string> keys = object_keys(text, at);
  EXPECT_EQ(keys, std::vector<std::string>(kSavedEntityKeys.begin(), kSavedEntityKeys.end()));
  // Written straight from the components, the text is the one the codec writes for the copies.
  EXPECT_EQ(text, write_snapshot(snapshot_world(world)).text);
}

// A world whose saved entities make a few pieces of the threaded save: `has_id(slot)` tells which
// of the store's slots get an id, `broken(slot)` which hold a number that is not finite. Every
// fifth slot is left free (spawned, then removed), so that the store holds gaps.
template <class HasId, class Broken>
world::GameWorld pieced_world(std::size_t slots, HasId has_id, Broken broken) {
  world::GameWorld world = bare_world();
  world.cartographer.create_map("map_a", 2, 2);
  std::vector<Entity> freed;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const Entity e = world.store_entity(Position{0, static_cast<std::int32_t>(slot % 2), "map_a"},
                                        Mood{broken(slot) ? std::numeric_limits<double>::infinity() : 0.5});
    if (slot % 5 == 4) {
      freed.push_back(e);
    } else if (has_id(slot)) {
      world.register_id(e, "e" + std::to_string(slot));
    }
  }
  for (const Entity e : freed) world.destroy_entity(e);
  world.finalize_destroy_list(world.take_destroy_list());
  return world;
}

// The document the pieces make, one after the other.
std::string joined(const SaveTextPieces& save) {
  std::string text;
  for (const std::string_view piece : save.pieces) text += piece;
  return text;
}

// Written by several threads in pieces of the entity list: taken in order, the same text as one
// thread writes, wherever the gaps and the refusals fall; and the room's memory,
// reused by the next save of the same or of a smaller world, leaves nothing of the last text.
TEST(WorldSaveTest, ThreadsWriteTheTextOneThreadWrites) {
  // Slots of which a piece's worth have an id: four of five are used.
  constexpr std::size_t kPiece = kSavedEntitiesPerPiece * 5 / 4;
  const auto all = [](std::size_t) { return true; };
  const auto none = [](std::size_t) { return false; };
  struct Case {
    const char* name;
    std::function<bool(std::size_t)> has_id;
    std::function<bool(std::size_t)> broken;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"ids everywhere", all, none, std::nullopt},
      // Entities without an id are not saved and do not count towards a piece.
      {"ids on every other slot", [](std::size_t slot) { return slot % 2 == 0; }, none, std::nullopt},
      {"a single id", [](std::size_t slot) { return slot == 2 * kPiece; }, none, std::nullopt},
      {"no ids at all", none, none, std::nullopt},
      // The earlier entity in store order names the refusal, whichever thread finished first.
      {"refusals in two pieces",
       all, [](std::size_t slot) { return slot == kPiece + 3 || slot == 2 * kPiece + 1; },
       "entity 'e" + std::to_string(kPiece + 3) + "' holds a number that is not finite"},
  };
  utils::ShareWorkers workers(2);
  SaveTextRoom room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const world::GameWorld world = pieced_world(2 * kPiece + kPiece / 2, c.has_id, c.broken);
    const WorldSaveText alone = save_to_json(world);
    EXPECT_EQ(alone.refusal, c.refusal);
    // A first save, whose room has no earlier text to size the pieces from.
    SaveTextRoom fresh;
    const SaveTextPieces first = save_to_pieces(world, fresh, &workers);
    EXPECT_EQ(joined(first), alone.text);
    EXPECT_EQ(first.refusal, c.refusal);
    // The entity list takes a piece of its own for every kSavedEntitiesPerPiece records.
    EXPECT_GE(save_to_pieces(world, room, nullptr).pieces.size(), 2u);
    for (int save = 0; save < 2; ++save) {
      SaveTextPieces shared = save_to_pieces(world, room, &workers);
      EXPECT_EQ(joined(shared), alone.text);
      EXPECT_EQ(shared.size(), alone.text.size());
      EXPECT_EQ(shared.refusal, c.refusal);
      room.region = kept_region(std::move(shared));
    }
  }
  // A smaller world after the larger ones, in the same room, on one thread and on several.
  const world::GameWorld small = pieced_world(3, all, none);
  const std::string expected = save_to_json(small).text;
  EXPECT_EQ(expected, R"({"version":1,"current_tick":0,"maps":[{"id":"map_a","grid":[["Grass","Grass"],)"
                      R"(["Grass","Grass"]],"width":2,"height":2,"display_name":"map_a","owner_id":null}],)"
                      R"("portals":[],"entities":[{"id":"e0","position":{"x":0,"y":0,"area":"map_a"},)"
                      R"("mood":{"current":0.5}},{"id":"e1","position":{"x":0,"y":1,"area":"map_a"},)"
                      R"("mood":{"current":0.5}},{"id":"e2","position":{"x":0,"y":0,"area":"map_a"},)"
                      R"("mood":{"current":0.5}}]})");
  for (utils::ShareWorkers* threads : {static_cast<utils::ShareWorkers*>(nullptr), &workers}) {
    SaveTextPieces again = save_to_pieces(small, room, threads);
    EXPECT_EQ(joined(again), expected);
    room.region = kept_region(std::move(again));
  }
}

// Maps of more tiles than one piece takes are written in several pieces, beside the entity
// pieces, by the threads: the same text as one thread writes, every map in it once and in its
// place, in a first save and in the room of the one before.
TEST(WorldSaveTest, ThreadsWriteTheMapsInPiecesOfTheTextOneThreadWrites) {
  constexpr std::uint32_t kSide = 300;  // three such maps pass a piece's tiles
  constexpr int kMaps = 7;
  world::GameWorld world = pieced_world(2 * kSavedEntitiesPerPiece, [](std::size_t) { return true; },
                                        [](std::size_t) { return false; });
  for (int m = 0; m < kMaps; ++m) {
    const std::string area = "island_" + std::to_string(m);
    world.cartographer.create_map(area, kSide, kSide + static_cast<std::uint32_t>(m));
    world.cartographer.set_tile(area, m, 0, TileKind::Water);
  }
  const std::string alone = save_to_json(world).text;
  utils::ShareWorkers workers(3);
  SaveTextRoom room;
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save == 0 ? "first save" : "in the room of the last");
    SaveTextPieces shared = save_to_pieces(world, room, &workers);
    EXPECT_EQ(joined(shared), alone);
    // The head, three map pieces, the portals, two entity pieces and the end.
    EXPECT_EQ(shared.pieces.size(), 8u);
    room.region = kept_region(std::move(shared));
  }
  const SnapshotRead read = read_snapshot(alone);
  ASSERT_TRUE(read.snapshot) << read.error;
  ASSERT_EQ(read.snapshot->maps.size(), static_cast<std::size_t>(kMaps + 1));
  for (const SavedMap& map : read.snapshot->maps) {
    if (map.id == "map_a") continue;
    const int m = std::stoi(map.id.substr(std::string("island_").size()));
    ASSERT_EQ(map.grid.size(), kSide + static_cast<std::size_t>(m));
    EXPECT_EQ(map.grid[0][static_cast<std::size_t>(m)], TileKind::Water) << map.id;
  }
}

// A piece whose text outgrows the room laid out for it (records far longer than the room's guess)
// is written whole in a buffer of its own: the same text as one thread writes. The next save in the
// same room lays out its rooms from those texts and every piece fits, and a save after it of the
// same world writes in the same region.
TEST(WorldSaveTest, PiecesThatOutgrowTheirRoomsAreWrittenWhole) {
  // Slots of which two pieces' worth and a few have an id: four of five are used.
  constexpr std::size_t kSlots = (2 * kSavedEntitiesPerPiece + 5) * 5 / 4;
  const world::GameWorld world = pieced_world(kSlots, [](std::size_t) { return true; },
                                              [](std::size_t) { return false; });
  const std::string alone = save_to_json(world).text;
  const auto outgrown = [](const SaveTextPieces& save) {
    return std::count_if(save.outgrown.begin(), save.outgrown.end(),
                         [](const std::string& text) { return !text.empty(); });
  };
  utils::ShareWorkers workers(2);
  SaveTextRoom room;
  room.bytes_per_entity = 1;  // as if records took a byte
  SaveTextPieces first = save_to_pieces(world, room, &workers);
  EXPECT_EQ(joined(first), alone);
  ASSERT_EQ(world.ids().size(), 2 * kSavedEntitiesPerPiece + 5);
  EXPECT_EQ(outgrown(first), 3);  // the three entity pieces
  room.region = kept_region(std::move(first));

  SaveTextPieces second = save_to_pieces(world, room, &workers);
  EXPECT_EQ(joined(second), alone);
  EXPECT_EQ(outgrown(second), 0);
  const char* const memory = second.region.data();
  room.region = kept_region(std::move(second));

  SaveTextPieces third = save_to_pieces(world, room, &workers);
  EXPECT_EQ(joined(third), alone);
  EXPECT_EQ(third.region.data(), memory);
}

}  // namespace world_save_test
}  // namespace ormela::world::persistence
