/*
 * Exercises GameWorld through its public calls and checks that its id table, area lists, cell
 * index, occupancy counts and destruction queue agree with the entity store. Entities enter by
 * spawn_raw, create_entity, store_entity or restore_entity, move by set_position and
 * clear_position, and leave at once or in two phases: destroy_entity queues them and
 * finalize_destroy_list removes them. The first tests pin single rules with fixed values. The
 * later ones run seeded random operations and compare each answer with a plain model or a fresh
 * walk of the store. Tests that watch the destroy event share g_seen, so each of them resets it
 * before acting.
 */
#include "world/game_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "items/item_stack.hpp"
#include "utils/fatal_error.hpp"
#include "../support/world_lists.hpp"
#include "../support/changed_entities.hpp"

namespace ormela::world {
namespace game_world_test {

// The registry is empty, so nothing tested here may depend on registered definitions. Events are
// moved into the world, which is why a test that needs a handler adds it to its own Events first
// and then passes that in.
GameWorld make_world(Events events = Events{}) { return GameWorld(registry::Registry{}, std::move(events)); }

// What the destroy handler saw: the entity still had its position and id.
struct DestroySeen {
  int calls = 0;
  bool had_position = false;
  bool had_id = false;
};
// Global because record_destroy is a plain function and captures nothing. Its counts carry over
// between tests in the same process, so a test must assign {} before it raises the event.
DestroySeen g_seen;

// Looks the entity up while the handler runs, so the flags tell what a handler may still rely on
// at that moment. A payload that does not hold NoData leaves g_seen untouched, so the call count
// also proves the payload type. With several destructions the flags describe the last one, while
// calls adds up.
void record_destroy(GameWorld& world, Entity e, Payload& payload) {
  if (payload.get_if<NoData>() == nullptr) return;
  ++g_seen.calls;
  g_seen.had_position = world.ecs.has<Position>(e);
  g_seen.had_id = world.get_string_id(e).has_value();
}

// The world answers with a view of a list it holds. Copying it gives a value that can be compared
// with == and that later changes to the world do not touch.
std::vector<Entity> as_vector(std::span<const Entity> list) { return {list.begin(), list.end()}; }

// An item here is an entity with an ItemStack and neither Pawn nor Zone, so it counts towards the
// occupancy of its cell. The result pairs the handle with the id that spawn_raw gave it.
std::pair<Entity, std::string> spawn_item(GameWorld& world, std::string area, std::int32_t x, std::int32_t y) {
  return world.spawn_raw(Position{x, y, std::move(area)}, ItemStack{1, 1});
}

TEST(GameWorldTest, IdsFromTheWorldGeneratorAreRegisteredBothWays) {
  GameWorld world = make_world();
  auto [e, id] = world.create_entity(Name{"a", "a", ""});
  // The usual UUID text: 32 hex digits in groups of 8, 4, 4, 4 and 12, plus four dashes, makes 36.
  // This is an ASSERT because the loop below indexes up to 23 and a shorter id would be read past
  // its end.
  ASSERT_EQ(id.size(), 36u);
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
  // Searches for a character outside the lower-case hex digits and the dash. Finding none gives
  // npos, so an upper-case digit would fail here.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(world.get_string_id(e), id);
  EXPECT_EQ(world.entity_by_id(id), e);
  EXPECT_NE(world.new_id(), id);
}

TEST(GameWorldTest, RegisteringGivesEachIdOneEntityAndEachEntityOneId) {
  GameWorld world = make_world();
  const Entity a = world.store_entity();
  const Entity b = world.store_entity();
  world.register_id(a, "x");
  world.register_id(a, "y");  // a's old id goes
  EXPECT_FALSE(world.entity_by_id("x").has_value());
  world.register_id(b, "y");  // the id moves to b; a is left without one
  EXPECT_FALSE(world.get_string_id(a).has_value());
  EXPECT_EQ(world.entity_by_id("y"), b);
  // Of the three registrations one pair survives, b with "y". A count of 2 would mean that an id
  // replaced or taken over was left behind in the table.
  EXPECT_EQ(world.ids().size(), 1u);
  world.ids().each([&](Entity entity, std::string_view id) { EXPECT_EQ(world.entity_by_id(id), entity); });
}

// The ids answer, both ways, what a plain model of the rules answers (an entity has at most one
// id, an id names at most one entity, a removed entity has none), for every handle ever made
// (stale ones too) and every id used; through registering, re-registering, taking over another
// entity's id, removal, slot reuse and a reset for loading; ids shorter than, exactly at and longer
// than what a slot holds in place.
TEST(GameWorldTest, IdsAnswerAsAModelOfOneIdPerEntityThroughEveryChange) {
  // Each id below gets one digit appended: 1, 2, 37, exactly kSlotIdChars, one more, and 201 characters.
  const std::array<std::string, 6> ids = {"", "a", std::string(36, 'b'), std::string(kSlotIdChars - 1, 'c'),
                                          std::string(kSlotIdChars, 'd'), std::string(200, 'e')};
  GameWorld world = make_world();
  // A fixed seed makes each run draw the same sequence, so the step number in a failure message
  // leads back to the same state.
  std::mt19937 rng(16);
  // Holds each handle the world gave out and is not emptied by removals or resets. The checks
  // below therefore also ask about stale handles, whose slot may belong to another entity by then.
  std::vector<Entity> made;
  std::vector<Entity> alive;
  std::map<Entity, std::string> model;  // each live entity's id
  for (int step = 0; step < 2000; ++step) {
    // Out of 100 draws about 30 create, 45 register an id, 23 remove and 2 reset. Creation also
    // happens whenever nothing is alive, which keeps the modulo by alive.size() below from
    // dividing by zero.
    const unsigned op = rng() % 100;
    if (op < 30 || alive.empty()) {
      alive.push_back(world.store_entity());
      made.push_back(alive.back());
    } else if (op < 75) {
      // Ids drawn from a small set, so they often move from one entity to another.
      const std::string id = ids[rng() % ids.size()] + std::to_string(rng() % 4);
      const Entity holder = alive[rng() % alive.size()];
      world.register_id(holder, id);
      // The id must leave its former holder before it is given to the new one. In the opposite
      // order this erase would also drop the entry just written. The assignment that follows
      // overwrites whatever id the holder had, which models one id per entity.
      std::erase_if(model, [&](const auto& entry) { return entry.second == id; });
      model[holder] = id;
    } else if (op < 98) {
      const std::size_t at = rng() % alive.size();
      world.remove_entity_now(alive[at]);
      model.erase(alive[at]);
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      // The model and the live list are cleared with the world, but made is not, so handles from
      // before the reset are still asked for their ids afterwards.
      world.reset_for_load(0);
      alive.clear();
      model.clear();
    }
    for (const Entity e : made) {
      const auto held = model.find(e);
      const std::optional<std::string> want = held == model.end() ? std::nullopt : std::optional(held->second);
      ASSERT_EQ(world.get_string_id(e), want) << "step " << step << " " << to_string(e);
      // id_text has no optional to answer with, so an entity without an id must yield empty text.
      // No id used here is empty, since each ends in a digit, so the two cases stay apart.
      ASSERT_EQ(world.id_text(e), want.value_or("")) << "step " << step << " " << to_string(e);
    }
    for (const std::string& base : ids) {
      for (int suffix = 0; suffix < 4; ++suffix) {
        const std::string id = base + std::to_string(suffix);
        const auto owner = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.second == id; });
        const std::optional<Entity> want = owner == model.end() ? std::nullopt : std::optional(owner->first);
        // Prints the length instead of the id, because the longest ids have 201 characters and the
        // length tells which storage case failed.
        ASSERT_EQ(world.entity_by_id(id), want) << "step " << step << " id of " << id.size() << " characters";
      }
    }
    ASSERT_EQ(world.ids().size(), model.size()) << "step " << step;
  }
}

// The destruction queue still holds an entry made when the item owned the id. Finishing it must
// remove the item without erasing the id by its text, or the faction would lose an id it now owns.
TEST(GameWorldTest, RemovingAnEntityLeavesAnIdNowOwnedByAnotherEntity) {
  GameWorld world = make_world();
  auto [item, id] = spawn_item(world, "a", 0, 0);
  world.destroy_entity(item);
  const Entity faction = world.store_entity();
  world.register_id(faction, id);  // the id is taken over before the destruction is finished
  world.finalize_destroy_list(world.take_destroy_list());
  EXPECT_EQ(world.entity_by_id(id), faction);
  EXPECT_EQ(world.get_string_id(faction), id);
}

TEST(GameWorldTest, FinalizeSpawnCountsAndFilesByKind) {
  GameWorld world = make_world();
  const Entity item = spawn_item(world, "a", 1, 1).first;
  const Entity pawn = world.spawn_raw(Position{1, 1, "a"}, Pawn{}).first;
  const Entity seeing = world.spawn_raw(Position{2, 2, "a"}, Pawn{}, Eyes{50}).first;
  const Entity zone = world.spawn_raw(Position{1, 1, "a"}, Zone{}).first;
  const Entity building = world.spawn_raw(Position{5, 5, "a"}, Size{3, 2}).first;
  const Entity floating = world.spawn_raw(Name{}).first;

  // The first pawn was spawned without Eyes and receives a radius of 10 from the spawn. The second
  // brought its own Eyes{50}, which the spawn must not overwrite.
  EXPECT_EQ(world.ecs.get<Eyes>(pawn)->radius_tiles, 10u);
  EXPECT_EQ(world.ecs.get<Eyes>(seeing)->radius_tiles, 50u);
  EXPECT_EQ(world.tile_occupancy_count("a", 1, 1), 1u);  // the item only; pawn and zone are not counted
  EXPECT_EQ(world.tile_occupancy_count("a", 5, 5), 1u);  // a multi-cell building counts on its anchor
  EXPECT_FALSE(world.tile_occupied("a", 6, 5));
  // The list is expected in store order, which here equals the order of spawning. The entity
  // called floating has no Position and so belongs to no area, yet it must be marked dirty like
  // the others below.
  EXPECT_EQ(as_vector(world.entities_in_area("a")), (std::vector<Entity>{item, pawn, seeing, zone, building}));
  for (Entity e : {item, pawn, seeing, zone, building, floating}) EXPECT_TRUE(world.dirty.contains(e));
  EXPECT_TRUE(world.entities_in_area("nowhere").empty());
}

TEST(GameWorldTest, DestroyIsTwoPhase) {
  Events events;
  events.on(Event::on_destroy, "Record", record_destroy);
  GameWorld world = make_world(std::move(events));
  // Clears what an earlier test in this process may have recorded. Without it the count of exactly
  // one call would depend on which tests ran before.
  g_seen = {};
  auto [item, id] = spawn_item(world, "A", 1, 1);

  world.destroy_entity(item);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_TRUE(g_seen.had_position);
  EXPECT_TRUE(g_seen.had_id);
  // Still fully present for the rest of the tick.
  EXPECT_TRUE(world.ecs.contains(item));
  EXPECT_EQ(world.get_string_id(item), id);
  EXPECT_TRUE(world.tile_occupied("A", 1, 1));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("A"), item));
  // The entry keeps its own copy of id and area, taken at the request. An ASSERT guards the
  // indexing below against an empty list.
  ASSERT_EQ(world.destroy_list().size(), 1u);
  EXPECT_EQ(world.destroy_list()[0].entity, item);
  EXPECT_EQ(world.destroy_list()[0].id, id);
  EXPECT_EQ(world.destroy_list()[0].area, "A");

  // It moves before the end of the tick: it is untracked where it stands then, while the removal
  // stays recorded for the area of the request.
  world.set_position(item, Position{4, 4, "B"});
  // Taking the list empties it but does not end the queued state, so between taking and finalizing
  // the entity still answers as queued although no list entry names it.
  std::vector<DestroyEntry> taken = world.take_destroy_list();
  EXPECT_TRUE(world.destroy_list().empty());
  EXPECT_TRUE(world.queued_for_destruction(item));  // until it is removed
  world.finalize_destroy_list(std::move(taken));
  EXPECT_FALSE(world.queued_for_destruction(item));
  EXPECT_FALSE(world.ecs.contains(item));
  EXPECT_FALSE(world.get_string_id(item).has_value());
  EXPECT_FALSE(world.entity_by_id(id).has_value());
  // The item was moved to B after the request, so its tile is freed at (4,4) in B, where it
  // stands, and not at (1,1) in A, which the entry still names. Untracking by the entry's area
  // would leave a phantom item in B.
  EXPECT_FALSE(world.tile_occupied("B", 4, 4));
  EXPECT_TRUE(world.entities_in_area("A").empty());
  EXPECT_TRUE(world.entities_in_area("B").empty());
  EXPECT_TRUE(world.entities_at("B", 4, 4).empty());
}

// Two items share the cell, so the count starts at 2. Finishing the first entry brings it to 1. If
// the second entry for the same entity were acted on again, the count would drop to 0 and the
// surviving item would no longer block its cell.
TEST(GameWorldTest, DestroyingTwiceQueuesTwoEntriesAndFinishesOnce) {
  GameWorld world = make_world();
  const Entity a = spawn_item(world, "A", 0, 0).first;
  spawn_item(world, "A", 0, 0);
  world.destroy_entity(a);
  world.destroy_entity(a);
  EXPECT_EQ(world.destroy_list().size(), 2u);
  world.finalize_destroy_list(world.take_destroy_list());
  EXPECT_EQ(world.tile_occupancy_count("A", 0, 0), 1u);  // the second entry changed nothing
  EXPECT_EQ(world.entities_in_area("A").size(), 1u);
}

TEST(GameWorldTest, AnEntityIsRemovedWhateverBecameOfItsId) {
  Events events;
  events.on(Event::on_destroy, "Record", record_destroy);
  GameWorld world = make_world(std::move(events));
  g_seen = {};
  // store_entity gives no id, unlike create_entity and spawn_raw. The three entities thus cover no
  // id from the start, an id lost to another entity, and an id but no position.
  const Entity bare = world.store_entity(Name{});  // never had an id
  auto [holder, id] = spawn_item(world, "A", 1, 1);
  const Entity faction = world.store_entity(Name{});
  world.register_id(faction, id);  // the id is taken over: the old holder has none now
  const Entity unplaced = world.create_entity(Name{}).first;
  world.destroy_entity(bare);
  world.destroy_entity(holder);
  world.destroy_entity(unplaced);
  // The event is raised for each of the three, whether or not the entity has an id or a position.
  // The queue entries below use empty text where one of these is absent.
  EXPECT_EQ(g_seen.calls, 3);
  ASSERT_EQ(world.destroy_list().size(), 3u);
  EXPECT_EQ(world.destroy_list()[0].id, "");
  EXPECT_EQ(world.destroy_list()[1].id, "");
  EXPECT_EQ(world.destroy_list()[1].area, "A");
  EXPECT_EQ(world.destroy_list()[2].area, "");
  world.finalize_destroy_list(world.take_destroy_list());
  for (Entity e : {bare, holder, unplaced}) EXPECT_FALSE(world.ecs.contains(e));
  EXPECT_FALSE(world.tile_occupied("A", 1, 1));
  EXPECT_TRUE(world.entities_in_area("A").empty());
  EXPECT_EQ(world.entity_by_id(id), faction);  // the id stays with its new holder
  EXPECT_EQ(world.ids().size(), 1u);
}

// Occupancy is a count and not a flag: with two items on the cell, removing one must leave it
// occupied, and the cell frees up when the second goes.
TEST(GameWorldTest, OccupancyFollowsSpawnsAndDestroysOnOneCell) {
  GameWorld world = make_world();
  const Entity a = spawn_item(world, "A", 2, 3).first;
  const Entity b = spawn_item(world, "A", 2, 3).first;
  EXPECT_EQ(world.tile_occupancy_count("A", 2, 3), 2u);
  world.destroy_entity(a);
  world.finalize_destroy_list(world.take_destroy_list());
  EXPECT_EQ(world.tile_occupancy_count("A", 2, 3), 1u);
  world.destroy_entity(b);
  world.finalize_destroy_list(world.take_destroy_list());
  EXPECT_FALSE(world.tile_occupied("A", 2, 3));
  EXPECT_TRUE(world.entities_at("A", 2, 3).empty());
}

// Item and pawn start on the same cell to show the difference between them: both are filed under
// their area, but the tile is occupied by the item alone, so it is free as soon as the item is
// picked up.
TEST(GameWorldTest, PositionChangesKeepTheIndexAndOccupancyTrue) {
  GameWorld world = make_world();
  const Entity item = spawn_item(world, "A", 1, 1).first;
  const Entity pawn = world.spawn_raw(Position{1, 1, "A"}, Pawn{}).first;

  world.clear_position(item);  // picked up
  EXPECT_FALSE(world.tile_occupied("A", 1, 1));
  EXPECT_FALSE(testing_support::listed(world.entities_in_area("A"), item));
  world.set_position(item, Position{3, 3, "B"});  // put down elsewhere
  EXPECT_TRUE(world.tile_occupied("B", 3, 3));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("B"), item));
  world.set_position(item, Position{4, 3, "B"});
  EXPECT_FALSE(world.tile_occupied("B", 3, 3));
  EXPECT_TRUE(world.tile_occupied("B", 4, 3));

  world.set_position(item, Position{4, 3, "B"});  // the same cell again
  // Setting the position an entity already has must not count it twice. Leaving and entering the
  // same cell cancel out, so the count stays 1.
  EXPECT_EQ(world.tile_occupancy_count("B", 4, 3), 1u);
  world.set_position(pawn, Position{2, 1, "A"});  // a step within the area
  EXPECT_EQ(*world.ecs.get<Position>(pawn), (Position{2, 1, "A"}));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("A"), pawn));
  EXPECT_FALSE(world.tile_occupied("A", 2, 1));
  world.set_position(pawn, Position{0, 0, "B"});  // a pawn walks into another area
  EXPECT_TRUE(world.entities_in_area("A").empty());
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("B"), pawn));
  EXPECT_FALSE(world.tile_occupied("B", 0, 0));

  world.remove_entity_now(item);  // used up at once
  EXPECT_FALSE(world.ecs.contains(item));
  EXPECT_FALSE(world.tile_occupied("B", 4, 3));
  EXPECT_EQ(as_vector(world.entities_in_area("B")), (std::vector<Entity>{pawn}));
  // The pawn's id is the one that remains. The item's id went together with the item, with no
  // destroy entry needed.
  EXPECT_EQ(world.ids().size(), 1u);
}

// Only a change that takes an entity with an id out of an area's view records a departure, and it
// names the area left.
TEST(GameWorldTest, PositionChangesRecordTheDeparturesFromAnAreasView) {
  struct Case {
    const char* name;
    bool with_id;
    std::function<void(GameWorld&, Entity)> change;
    std::optional<std::string> left;  // the area the departure names, or none recorded
  };
  const std::vector<Case> cases = {
      {"a step within the area", true, [](GameWorld& w, Entity e) { w.set_position(e, Position{2, 1, "A"}); },
       std::nullopt},
      {"the same cell again", true, [](GameWorld& w, Entity e) { w.set_position(e, Position{1, 1, "A"}); },
       std::nullopt},
      {"into another area", true, [](GameWorld& w, Entity e) { w.set_position(e, Position{0, 0, "B"}); }, "A"},
      {"off the map", true, [](GameWorld& w, Entity e) { w.clear_position(e); }, "A"},
      {"off the map twice", true,
       [](GameWorld& w, Entity e) {
         w.clear_position(e);
         w.clear_position(e);
       },
       "A"},
      {"placed again after leaving the map", true,
       [](GameWorld& w, Entity e) {
         w.clear_position(e);
         w.set_position(e, Position{3, 3, "B"});
       },
       "A"},
      {"into another area without an id", false,
       [](GameWorld& w, Entity e) { w.set_position(e, Position{0, 0, "B"}); }, std::nullopt},
      {"off the map without an id", false, [](GameWorld& w, Entity e) { w.clear_position(e); }, std::nullopt},
  };
  for (const Case& c : cases) {
    GameWorld world = make_world();
    std::string id;
    Entity e;
    if (c.with_id) {
      // std::tie assigns the returned pair to the variables declared above, which a structured
      // binding could not do, as it declares new names.
      std::tie(e, id) = spawn_item(world, "A", 1, 1);
    } else {
      // Places the entity directly with store_entity, so it has a position in A but no id that a
      // departure could name.
      e = world.store_entity(Position{1, 1, "A"}, ItemStack{1, 1});
    }
    // Entering an area is not a departure. Checking this before the change makes sure that any
    // record found later comes from the change itself.
    ASSERT_TRUE(world.area_departures().empty()) << c.name;
    c.change(world, e);
    if (!c.left) {
      EXPECT_TRUE(world.area_departures().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(world.area_departures().size(), 1u) << c.name;
    EXPECT_EQ(world.area_departures()[0].id, id) << c.name;
    EXPECT_EQ(world.area_departures()[0].area, *c.left) << c.name;
    // Taking hands over the records and empties the list, so one departure is reported a single
    // time.
    EXPECT_EQ(world.take_area_departures().size(), 1u) << c.name;
    EXPECT_TRUE(world.area_departures().empty()) << c.name << ": taken once";
  }
}

// The cell index answers what a walk of the store answers, after every kind of position change:
// spawns, steps, moves between areas, pick-ups, two-phase and immediate removals.
TEST(GameWorldTest, TheCellIndexAgreesWithEveryPositionAfterEveryChange) {
  constexpr std::int32_t kSide = 4;  // small maps, so cells often hold several entities
  const std::array<std::string, 2> areas = {"A", "B"};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    GameWorld world = make_world();
    std::mt19937 draw(seed);
    // Answers 0 to n - 1. n must be at least 1: for 0 the unsigned n - 1 would wrap round to a
    // huge upper bound.
    const auto pick = [&draw](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(draw); };
    const auto cell = [&] { return static_cast<std::int32_t>(pick(kSide)); };
    std::vector<Entity> alive;
    for (int step = 0; step < 300; ++step) {
      // With nothing alive the step is forced to case 0, a spawn. The conditional on the next line
      // then skips pick(0), and the cases that index alive are not reached with an empty list.
      const std::size_t op = alive.empty() ? 0 : pick(7);
      const std::size_t who = alive.empty() ? 0 : pick(alive.size());
      switch (op) {
        case 0:  // a new item or pawn
          alive.push_back(pick(2) == 0 ? spawn_item(world, areas[pick(2)], cell(), cell()).first
                                       : world.spawn_raw(Position{cell(), cell(), areas[pick(2)]}, Pawn{}).first);
          break;
        case 1:  // a step within its area (or a put-down when it lies nowhere)
        case 2: {
          // Null when the entity was picked up earlier. The call below then puts it down in a
          // drawn area; otherwise it keeps its area, whose name goes into the new Position before
          // set_position runs.
          const Position* at = world.ecs.get<Position>(alive[who]);
          world.set_position(alive[who], Position{cell(), cell(), at != nullptr ? at->area : areas[pick(2)]});
          break;
        }
        case 3:  // into the other area
          world.set_position(alive[who], Position{cell(), cell(), areas[pick(2)]});
          break;
        case 4:  // picked up
          world.clear_position(alive[who]);
          break;
        case 5:  // destroyed in two phases, after a last move
          world.destroy_entity(alive[who]);
          // Moves the entity while it is already queued, so finalizing has to clear it from the
          // cell it stands on now and not from the one it had at the request.
          world.set_position(alive[who], Position{cell(), cell(), areas[pick(2)]});
          world.finalize_destroy_list(world.take_destroy_list());
          alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(who));
          break;
        default:  // used up at once
          world.remove_entity_now(alive[who]);
          alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(who));
          break;
      }
      for (const std::string& area : areas) {
        for (std::int32_t y = 0; y < kSide; ++y) {
          for (std::int32_t x = 0; x < kSide; ++x) {
            std::vector<Entity> walked;
            // The slow but plain answer: look at each Position in the store and keep those on this
            // cell. It shares nothing with the cell index, so an error in the index cannot hide in
            // both.
            world.ecs.each<Position>([&](Entity e, const Position& p) {
              if (p.area == area && p.x == x && p.y == y) walked.push_back(e);
            });
            // The index lists a cell in slot order. Sorting the walked entities the same way makes
            // the comparison check the order as well as the members.
            std::sort(walked.begin(), walked.end(), [](Entity a, Entity b) { return a.index < b.index; });
            const std::span<const Entity> indexed = world.entities_at(area, x, y);
            ASSERT_EQ(std::vector<Entity>(indexed.begin(), indexed.end()), walked)
                << "step " << step << " at " << area << " (" << x << "," << y << ")";
          }
        }
      }
    }
  }
  EXPECT_TRUE(make_world().entities_at("nowhere", 0, 0).empty());
}

TEST(GameWorldTest, LastEntityLeavingAnAreaLeavesItEmpty) {
  GameWorld world = make_world();
  const Entity pawn = world.spawn_raw(Position{0, 0, "A"}, Pawn{}).first;
  // A pawn set to where it already stands must stay listed. The move to B then takes the last
  // entity out of A, and both the area list and the cell of A must answer empty.
  world.set_position(pawn, Position{0, 0, "A"});
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("A"), pawn));
  world.set_position(pawn, Position{0, 0, "B"});
  EXPECT_TRUE(world.entities_in_area("A").empty());
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("B"), pawn));
  EXPECT_TRUE(world.entities_at("A", 0, 0).empty());
  EXPECT_EQ(world.entities_at("B", 0, 0).size(), 1u);
}

// A walker's step check finds its area's cells by the id it is filed under and keeps them: every
// change to the maps after the first look-up must still reach the answer, as Cartographer::step_open
// gives it by name.
TEST(GameWorldTest, AWalkersStepCheckFollowsEveryChangeOfTheMaps) {
  // The cases below share this world and run in order, so each change lasts into the later ones.
  // Reordering or removing one alters what the following cases expect.
  GameWorld world = make_world();
  world.cartographer.create_map("A", 4, 3);
  const Entity walker = world.spawn_raw(Position{1, 1, "A"}, Pawn{}).first;
  const Entity unplaced = world.spawn_raw(Pawn{}).first;
  struct Case {
    const char* name;
    std::function<void()> change;
    Entity who;
    const char* area;
    I32Pair from;
    I32Pair to;
    bool open;
  };
  const std::vector<Case> cases = {
      {"an open neighbour", [] {}, walker, "A", {1, 1}, {2, 1}, true},
      {"a cell marked since", [&] { world.cartographer.set_blocking("A", 2, 1, true); }, walker, "A", {1, 1}, {2, 1},
       false},
      {"a corner between two cells that block",
       [&] { world.cartographer.set_tile("A", 1, 2, TileKind::Water); }, walker, "A", {1, 1}, {2, 2}, false},
      {"the map replaced: its marks stay", [&] { world.cartographer.create_map("A", 4, 3); }, walker, "A", {1, 1},
       {2, 1}, false},
      {"a load replaces every map, without marks",
       [&] {
         std::vector<Carte> maps{Carte{"A", std::vector<std::vector<TileKind>>(3, std::vector<TileKind>(4, TileKind::Grass)),
                                       4, 3, "A", std::nullopt}};
         world.cartographer.load_from_snapshot(std::move(maps), {});
       },
       walker, "A", {1, 1}, {2, 1}, true},
      {"an area without a map blocks", [&] { world.set_position(walker, Position{0, 0, "B"}); }, walker, "B", {0, 0},
       {1, 0}, false},
      {"its map made after the first look-up", [&] { world.cartographer.create_map("B", 2, 2); }, walker, "B", {0, 0},
       {1, 0}, true},
      {"a walker placed nowhere: by the area's name", [] {}, unplaced, "A", {0, 0}, {1, 0}, true},
      {"a walker asked about an area it is not in", [&] { world.cartographer.set_blocking("A", 2, 1, true); }, walker,
       "A", {1, 1}, {2, 1}, false},
  };
  for (const Case& k : cases) {
    // The change comes first, then the same question twice: once against the answer written in the
    // case, and once against the look-up by name. The second check would catch a cached map that
    // has fallen behind even if the table itself were wrong.
    k.change();
    EXPECT_EQ(world.step_open_within(k.who, k.area, k.from, k.to), k.open) << k.name;
    EXPECT_EQ(world.step_open_within(k.who, k.area, k.from, k.to), world.cartographer.step_open(k.area, k.from, k.to))
        << k.name;
  }
}

TEST(GameWorldTest, StaleHandleNeverReachesTheEntityInItsReusedSlot) {
  Events events;
  events.on(Event::on_destroy, "Record", record_destroy);
  GameWorld world = make_world(std::move(events));
  auto [old, old_id] = spawn_item(world, "A", 0, 0);
  world.destroy_entity(old);
  world.finalize_destroy_list(world.take_destroy_list());
  auto [fresh, fresh_id] = spawn_item(world, "A", 5, 5);
  // The premise of the test: the new item sits in the slot the old one left, so the two handles
  // differ in something other than the index. If slots were not reused, the checks below would
  // prove nothing.
  ASSERT_EQ(fresh.index, old.index);

  EXPECT_EQ(world.ecs.get<Position>(old), nullptr);
  EXPECT_FALSE(world.get_string_id(old).has_value());
  // False reports that nothing was moved. The void calls that follow must ignore the stale handle
  // too; acting on the index alone would reserve, lift or remove the fresh item.
  EXPECT_FALSE(world.set_position(old, Position{9, 9, "Z"}));
  world.reserve(old, fresh);
  world.clear_position(old);
  world.remove_entity_now(old);
  world.destroy_entity(old);  // raises the event, queues nothing
  EXPECT_TRUE(world.destroy_list().empty());

  EXPECT_TRUE(world.ecs.contains(fresh));
  EXPECT_EQ(world.ecs.get<Position>(fresh)->x, 5);
  EXPECT_FALSE(world.ecs.has<Reserved>(fresh));
  EXPECT_EQ(world.get_string_id(fresh), fresh_id);
  EXPECT_TRUE(world.tile_occupied("A", 5, 5));
}

TEST(GameWorldTest, ReserveNamesTheClaimantById) {
  GameWorld world = make_world();
  auto [target, tid] = world.create_entity(Name{});
  auto [pawn, pid] = world.create_entity(Pawn{});
  const Entity anonymous = world.store_entity(Pawn{});
  world.reserve(target, pawn);
  EXPECT_EQ(world.ecs.get<Reserved>(target)->by, pid);
  world.reserve(target, anonymous);
  // Reserving again replaces the earlier claim. A claimant without an id leaves the name empty, so
  // the target is still marked Reserved but names nobody.
  EXPECT_EQ(world.ecs.get<Reserved>(target)->by, "");
  world.unreserve(target);
  // Releasing a target that is no longer reserved has no effect, so callers need not check first.
  world.unreserve(target);
  EXPECT_FALSE(world.ecs.has<Reserved>(target));
}

TEST(GameWorldTest, TheGeneratorIsTakenByOneOperationAtATime) {
  GameWorld world = make_world();
  {
    // The borrow lasts until the end of this block. While it is held a second borrow throws, and
    // so does new_id, which needs the same generator. The call after the block succeeds because
    // the destructor has given the generator back.
    RngBorrow first = world.rng_mut();
    EXPECT_THROW(world.rng_mut(), utils::FatalError);
    EXPECT_THROW(world.new_id(), utils::FatalError);
  }
  EXPECT_NO_THROW(world.new_id());
}

TEST(GameWorldTest, InteriorAreaIdsAreDrawnAgainUntilNoMapHasThem) {
  GameWorld world = make_world();
  const std::array<std::uint8_t, 32> seed{};
  world.rng.generator = utils::ChaChaRng(seed);
  const std::string first = world.new_interior_area_id("map_ann");
  // The prefix has 17 characters and 8 more follow it, so the id here is 25 long.
  ASSERT_EQ(first.size(), std::string("interior_map_ann_").size() + 8);
  // rfind with start position 0 can match at the very beginning alone, which makes it a prefix
  // test.
  EXPECT_EQ(first.rfind("interior_map_ann_", 0), 0u);

  world.cartographer.create_map(first, 8, 10);
  // Restarting from the same seed makes the first candidate equal to the id that now has a map. A
  // different result therefore proves that the collision was noticed and another id was drawn.
  world.rng.generator = utils::ChaChaRng(seed);  // the same draws again: the first one is taken now
  const std::string second = world.new_interior_area_id("map_ann");
  EXPECT_NE(second, first);
  EXPECT_EQ(second.rfind("interior_map_ann_", 0), 0u);
  // The call picks a free id but creates no map for it; that is left to the caller.
  EXPECT_EQ(world.cartographer.get_map(second), nullptr);
}

TEST(GameWorldTest, DestinationDisplayNames) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_bob", 2, 2);
  world.cartographer.set_display_name("map_bob", "   ");
  world.cartographer.create_map("map_cy", 2, 2);
  world.cartographer.set_display_name("map_cy", "  Cy's Island \t");
  world.cartographer.create_map("map_nbsp", 2, 2);
  // UTF-8 bytes of a no-break space (U+00A0) in front and an ideographic space (U+3000) behind.
  // The literal is split because F and a are hex digits and would otherwise be read as part of the
  // escape \xa0.
  world.cartographer.set_display_name("map_nbsp", "\xc2\xa0" "Far" "\xe3\x80\x80");
  struct Case {
    std::string area, expected;
  };
  const std::vector<Case> cases = {
      {"map_ann", "ann"},           // no map
      {"map_bob", "bob"},           // blank display name
      {"map_cy", "Cy's Island"},    // trimmed
      {"map_nbsp", "Far"},          // Unicode white space trimmed
      {"xmap_map_y", "xy"},         // every occurrence removed
      {"interior_a_1", "interior_a_1"},
  };
  // Without a usable display name the area id itself is shown with each "map_" taken out:
  // "xmap_map_y" becomes "xy", while "interior_a_1" contains none and stays whole.
  for (const Case& c : cases) EXPECT_EQ(world.map_destination_display_name(c.area), c.expected) << c.area;
}

TEST(GameWorldTest, TeleporterLabelsRefreshOnlyWhatChanged) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_ann", 2, 2);
  // "Go to ann" is the label that fits before the map has a display name. The next teleporter
  // leads to the same destination with an outdated text, so the refresh has to work whatever the
  // old label was.
  const Entity linked = world.spawn_raw(Position{0, 0, "a"}, Teleporter{"map_ann", 1, 1, "Go to ann"}).first;
  const Entity same = world.spawn_raw(Position{1, 0, "a"}, Teleporter{"map_ann", 1, 1, "old"}).first;
  const Entity unlinked = world.spawn_raw(Position{1, 1, "a"}, Teleporter{"", 0, 0, "Player Portal"}).first;
  const Entity elsewhere = world.spawn_raw(Position{0, 1, "a"}, Teleporter{"map_bob", 0, 0, "x"}).first;
  EXPECT_EQ(world.teleporter_label_for(*world.ecs.get<Teleporter>(unlinked)), "Player Portal");

  world.cartographer.set_display_name("map_ann", "Ann's Isle");
  // Spawning marked all four teleporters dirty. Clearing that leaves the marks made by the refresh
  // alone, which the comparison with {linked, same} depends on.
  world.dirty.clear();
  world.refresh_teleporter_labels_for_destination("map_ann");
  EXPECT_EQ(world.ecs.get<Teleporter>(linked)->label, "Go to Ann's Isle");
  EXPECT_EQ(world.ecs.get<Teleporter>(same)->label, "Go to Ann's Isle");
  EXPECT_EQ(testing_support::changed_entities(world), (std::unordered_set<Entity>{linked, same}));

  world.dirty.clear();
  world.refresh_teleporter_labels_for_destination("map_ann");
  // The labels are already right the second time, so nothing may be marked. Marking regardless
  // would count as a change to entities that stayed the same.
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_EQ(world.ecs.get<Teleporter>(elsewhere)->label, "x");  // another destination is left alone
  EXPECT_EQ(world.ecs.get<Teleporter>(unlinked)->label, "Player Portal");
}

// ---- The indexes under random operation sequences -----------------------------------------------

// Every area and cell the sequence used, so stale index entries are found where nothing should be.
struct Seen {
  // Grows while a sequence runs and does not shrink when an area or cell empties. Checking current
  // positions alone would miss an index entry left behind on a cell that everything has moved away
  // from.
  std::set<std::string> areas;
  std::set<std::tuple<std::string, std::int32_t, std::int32_t>> cells;
};

// Takes the list by value, so the caller's list stays as it is. Slot index is the order in which
// the world's lists are expected.
std::vector<Entity> in_store_order(std::vector<Entity> list) {
  std::sort(list.begin(), list.end(), [](Entity a, Entity b) { return a.index < b.index; });
  return list;
}

// Checks the world's indexes against a fresh walk of the store; answers what disagrees.
std::vector<std::string> index_faults(const GameWorld& world, const Seen& seen) {
  std::vector<std::string> faults;
  // These maps are the reference, built from positions alone. Looking up a place where nothing
  // stands creates an empty list, so the index is then required to be empty there too.
  std::map<std::string, std::vector<Entity>> by_area;
  std::map<std::tuple<std::string, std::int32_t, std::int32_t>, std::vector<Entity>> by_cell;
  world.ecs.each<Position>([&](Entity e, const Position& p) {
    by_area[p.area].push_back(e);
    by_cell[{p.area, p.x, p.y}].push_back(e);
  });
  for (const std::string& area : seen.areas) {
    const std::span<const Entity> filed = world.entities_in_area(area);
    if (std::vector<Entity>(filed.begin(), filed.end()) != in_store_order(by_area[area])) {
      faults.push_back("area list of " + area);
    }
    // An area without an id passes here, since the world may not know it. Where an id exists, name
    // to id to name must lead back to the start.
    if (const std::optional<AreaId> id = world.area_id(area); id && world.area_name(*id) != area) {
      faults.push_back("area id of " + area);
    }
  }
  for (const auto& cell : seen.cells) {
    const auto& [area, x, y] = cell;
    const std::vector<Entity> expected = in_store_order(by_cell[cell]);
    const std::span<const Entity> filed = world.entities_at(area, x, y);
    if (std::vector<Entity>(filed.begin(), filed.end()) != expected) faults.push_back("cell list of " + area);
    // Pawns and zones are filed on the cell but do not occupy it. A cell with one log, one pawn
    // and one zone must list three entities and count 1.
    const auto counted = static_cast<std::uint32_t>(std::count_if(
        expected.begin(), expected.end(), [&](Entity e) { return !world.ecs.has<Pawn>(e) && !world.ecs.has<Zone>(e); }));
    if (world.tile_occupancy_count(area, x, y) != counted) faults.push_back("occupancy in " + area);
  }
  // A block of cells answers exactly the entities on it, in store order.
  for (const std::string& area : seen.areas) {
    std::vector<Entity> expected;
    for (Entity e : by_area[area]) {
      const Position* p = world.ecs.get<Position>(e);
      if (p->x >= 1 && p->x <= 3 && p->y >= 0 && p->y <= 2) expected.push_back(e);
    }
    // The four numbers are the first and last column and row, both included: x from 1 to 3 and y
    // from 0 to 2, nine cells.
    if (world.entities_in_rect(area, 1, 0, 3, 2) != in_store_order(expected)) faults.push_back("block of " + area);
  }
  // Overlapping blocks, and one without cells, answer each entity on them once, in store order.
  const std::vector<PlotRect> blocks = {{1, 0, 3, 3}, {2, 1, 3, 3}, {0, 0, 0, 4}};
  std::vector<Entity> on_blocks;
  for (const std::string& area : seen.areas) {
    std::vector<Entity> expected;
    for (Entity e : by_area[area]) {
      const Position* p = world.ecs.get<Position>(e);
      // The blocks above are given as corner and size, so {1, 0, 3, 3} covers x 1 to 3 and y 0 to
      // 2, and {2, 1, 3, 3} covers x 2 to 4 and y 1 to 3. The third has width 0 and covers
      // nothing. An entity at (2,1) lies on both real blocks and may be answered once.
      if ((p->x >= 1 && p->x <= 3 && p->y >= 0 && p->y <= 2) || (p->x >= 2 && p->x <= 4 && p->y >= 1 && p->y <= 3)) {
        expected.push_back(e);
      }
    }
    // The same vector is passed for each area, so the call has to replace its contents. Results
    // left over from the area before would show up as a fault.
    world.entities_in_rects(area, blocks, on_blocks);
    if (on_blocks != in_store_order(expected)) faults.push_back("blocks of " + area);
  }
  std::size_t with_id = 0;
  world.ids().each([&](Entity entity, std::string_view id) {
    ++with_id;
    if (!world.ecs.contains(entity)) faults.push_back("id of a removed entity");
    // Together with the count below this shows that the two directions of the table match: each
    // listed id leads back to its entity, and the table's size equals the pairs it walks through.
    if (world.entity_by_id(id) != entity) faults.push_back("entity by id");
  });
  if (with_id != world.ids().size()) faults.push_back("id count");
  // A set, because an entity destroyed twice has two entries in the list.
  std::set<Entity> queued;
  for (const DestroyEntry& entry : world.destroy_list()) queued.insert(entry.entity);
  // Compares the queued mark with the list for the entities in the store. The two differ on
  // purpose between taking the list and finalizing it, so index_faults must not be called in that
  // gap.
  for (Entity e : world.ecs.all_entities()) {
    if (world.queued_for_destruction(e) != queued.contains(e)) faults.push_back("destruction queue");
  }
  return faults;
}

TEST(GameWorldIndexesTest, RandomOperationSequencesKeepEveryIndexInStepWithPositionsAndIds) {
  constexpr int kSeeds = 12;
  constexpr int kSteps = 400;
  const std::array<std::string, 4> areas = {"A", "B", "C", "map_far"};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
    // Answers 0 to n - 1 and needs n to be at least 1.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    GameWorld world = make_world();
    // The maps have 6 by 6 cells, matching the coordinates 0 to 5 that where() draws, so drawn
    // positions lie on a map.
    for (const std::string& area : areas) world.cartographer.create_map(area, 6, 6);
    Seen seen;
    std::vector<Entity> made;
    // May answer the default Entity{} before anything was made, or the handle of an entity removed
    // long ago. This is intended: the operations called without a check below must leave the
    // indexes in step for such handles too.
    const auto some = [&]() -> Entity { return made.empty() ? Entity{} : made[static_cast<std::size_t>(pick(static_cast<int>(made.size())))]; };
    // Notes the area and cell in seen as it draws them, so a position handed to the world is
    // checked from then on, even after the entity has left it.
    const auto where = [&]() {
      Position p{pick(6), pick(6), areas[static_cast<std::size_t>(pick(static_cast<int>(areas.size())))]};
      seen.areas.insert(p.area);
      seen.cells.insert({p.area, p.x, p.y});
      return p;
    };
    ::testing::internal::CaptureStderr();
    for (int step = 0; step < kSteps; ++step) {
      switch (pick(14)) {
        case 0:
        case 1: made.push_back(world.spawn_raw(where(), EntityType("Log"), ItemStack{1 + static_cast<std::uint32_t>(pick(4)), 5}).first); break;
        case 2: made.push_back(world.spawn_raw(where(), Pawn{}).first); break;
        case 3: made.push_back(world.spawn_raw(where(), Zone{}).first); break;
        case 4: made.push_back(world.create_entity(EntityType("Log"), ItemStack{2, 5}).first); break;
        case 5:
        case 6: world.set_position(some(), where()); break;
        case 7: world.clear_position(some()); break;
        case 8: world.destroy_entity(some()); break;
        // Runs on its own draw, not right after a destroy, so a queued entity can be moved,
        // lifted, removed at once or queued again before its entry is finished.
        case 9: world.finalize_destroy_list(world.take_destroy_list()); break;
        case 10: world.remove_entity_now(some()); break;
        case 11: {
          // An id taken over by another entity (a faction found for a name does this).
          const Entity from = some();
          const Entity to = some();  // may be a removed entity: a stale handle takes no id
          // A source without an id, or already removed, skips the step. When both draws give the
          // same entity, it registers its own id again, which must change nothing.
          if (auto id = world.get_string_id(from)) world.register_id(to, *id);
          break;
        }
        case 12: {
          const Entity item = some();
          // some() may give a stale handle or a pawn or zone, and those have no EntityType. The
          // item helper is called for live typed entities alone.
          if (world.ecs.contains(item) && world.ecs.has<EntityType>(item)) {
            const Position to = where();
            items::resolve_spilled_item_at(world, item, to.area, to.x, to.y);
          }
          break;
        }
        default: {
          const Entity item = some();
          if (world.ecs.contains(item) && world.ecs.has<Position>(item) && world.ecs.has<ItemStack>(item)) {
            if (pick(2) == 0) {
              items::lift_item_from_ground(world, item);
            } else if (auto id = items::split_carried_stack_from_ground(world, item, 1)) {
              // The split answers with the id of the new stack. Adding its entity to made lets
              // later steps move, destroy or split it as well.
              made.push_back(*world.entity_by_id(*id));
            }
          }
          break;
        }
      }
      // Checked after each step, so the step number in the message is the operation that broke the
      // index and not one that merely met the damage later.
      const std::vector<std::string> faults = index_faults(world, seen);
      ASSERT_TRUE(faults.empty()) << "step " << step << ": " << faults.front();
    }
    // Finishes what is still queued, so the last check sees the world with its destructions
    // carried out.
    world.finalize_destroy_list(world.take_destroy_list());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(index_faults(world, seen).empty());
  }
}

// Loading empties every index the world keeps, and an entity restored from a save is filed and
// counted exactly as a created one.
TEST(GameWorldIndexesTest, ALoadEmptiesEveryIndexAndRestoredEntitiesAreFiledLikeCreatedOnes) {
  GameWorld world = make_world();
  // Lists the cells used before the load and after it, plus (2,2) in A, where nothing is placed.
  // The same set serves both checks, so leftovers from the old world would be found in either.
  Seen seen{{"A", "B"}, {{"A", 1, 1}, {"A", 2, 2}, {"B", 2, 2}, {"B", 0, 0}}};
  const Entity old_log = world.spawn_raw(Position{1, 1, "A"}, EntityType("Log"), Edible{}).first;
  world.spawn_raw(Position{2, 2, "B"}, Pawn{});
  world.spawn_raw(Position{0, 0, "B"}, Zone{});
  // Left unfinished on purpose: the load has to drop a pending destruction, or its entry would
  // reach into the restored world.
  world.destroy_entity(old_log);
  ASSERT_TRUE(world.queued_for_destruction(old_log));

  world.reset_for_load(7);
  EXPECT_EQ(world.tick, 7u);
  EXPECT_TRUE(world.destroy_list().empty());
  EXPECT_FALSE(world.queued_for_destruction(old_log));
  EXPECT_TRUE(world.ids().empty());
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_EQ(world.ecs.size(), 0u);
  // Area ids are forgotten too, so an AreaId obtained before a load must not be used after it.
  EXPECT_FALSE(world.area_id("A").has_value());
  EXPECT_TRUE(world.candidates().in_area(CandidateClass::Edible, "A").empty());
  EXPECT_EQ(index_faults(world, seen), std::vector<std::string>{});

  // The arguments are id, position, pawn and zone. An absent one is left out, so the log has
  // neither kind and counts as an item on its cell.
  const Entity log = world.restore_entity("log", Position{1, 1, "A"}, std::nullopt, std::nullopt);
  const Entity pawn = world.restore_entity("pawn", Position{1, 1, "A"}, Pawn{}, std::nullopt);
  const Entity zone = world.restore_entity("zone", Position{2, 2, "B"}, std::nullopt, Zone{});
  const Entity carried = world.restore_entity("carried", std::nullopt, std::nullopt, std::nullopt);
  // Edible is added to the store after the entity was restored. The candidate list for area A must
  // pick it up from this insert, as the check of in_area below requires.
  world.ecs.insert(log, Edible{});
  EXPECT_EQ(index_faults(world, seen), std::vector<std::string>{});
  EXPECT_EQ(world.tile_occupancy_count("A", 1, 1), 1u);  // the pawn does not count
  EXPECT_EQ(world.tile_occupancy_count("B", 2, 2), 0u);  // nor does the zone
  const std::span<const Entity> on_cell = world.entities_at("A", 1, 1);
  // Log and pawn share the cell and come in store order, the same order the area lists use. The
  // pawn is listed here although the occupancy above counts the log alone.
  EXPECT_EQ(std::vector<Entity>(on_cell.begin(), on_cell.end()), (std::vector<Entity>{log, pawn}));
  const std::span<const Entity> edible = world.candidates().in_area(CandidateClass::Edible, "A");
  EXPECT_EQ(std::vector<Entity>(edible.begin(), edible.end()), std::vector<Entity>{log});
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("B"), zone));
  EXPECT_FALSE(world.ecs.has<Position>(carried));
  EXPECT_EQ(world.entity_by_id("carried"), carried);
  EXPECT_EQ(world.get_string_id(pawn), "pawn");
  EXPECT_TRUE(world.dirty.empty());  // no spawn tail: the load marks every entity itself
}

}  // namespace game_world_test
}  // namespace ormela::world
