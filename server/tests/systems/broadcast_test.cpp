/*
 * Checks how the changes recorded in a world during a tick become one update per area, and what
 * the returned counters say about it. The tests place entities, record changes, departures and
 * destructions, run broadcast_dirty against a RecordingRooms that keeps what would have been sent,
 * then compare the messages, the encoded frames and the counters. A run consumes the world's
 * records, so comparing two ways of running needs two worlds built alike. The last tests cover the
 * hourly clock and the adding up of counters for the report line.
 */
#include "systems/broadcast.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "recording_rooms.hpp"
#include "../support/world_lists.hpp"
#include "utils/share_workers.hpp"
#include "views/serialize.hpp"

namespace ormela::systems {
namespace broadcast_test {

using world::Entity;
using world::GameWorld;

// The registry is empty because the tests store entities directly and never spawn one from a
// definition.
GameWorld empty_world() { return GameWorld(registry::Registry{}, world::Events{}); }

// Everything is placed in row 0, so x alone tells the cells apart. Tests that use this as setup
// clear world.dirty afterwards, so that only the changes they mark themselves count.
Entity place(GameWorld& world, const std::string& id, std::int32_t x, const std::string& area) {
  const Entity e = world.store_entity(Name{id + " full", id, ""});
  world.register_id(e, id);
  world.set_position(e, Position{x, 0, area});
  return e;
}

// An entity with this id that leaves the area's view in this tick: it is taken off the map.
void depart(GameWorld& world, const std::string& id, const std::string& area) {
  // The entity stays alive in the store, so the Destroy sent for it comes from the recorded
  // departure and not from the destroy list.
  world.clear_position(place(world, id, 0, area));
}

// The deltas as "Full:id" / "Destroy:id" / "Position:id".
std::vector<std::string> kinds(const server_msg::StateUpdate& update) {
  std::vector<std::string> out;
  for (const EntityDelta& d : update.events) {
    // Whatever is neither a full record nor a removal is labelled "Position:".
    const char* kind = std::holds_alternative<DeltaFull>(d.delta)      ? "Full:"
                       : std::holds_alternative<DeltaDestroy>(d.delta) ? "Destroy:"
                                                                        : "Position:";
    out.push_back(kind + d.id);
  }
  return out;
}

TEST(BroadcastTest, ATickWithoutChangesSendsAndCountsNothing) {
  GameWorld world = empty_world();
  place(world, "a", 1, "A");
  world.dirty.clear();
  RecordingRooms rooms;
  // The area has receivers and an entity in it, so the silence can only come from the lack of
  // changes.
  rooms.sizes["A"] = 3;

  EXPECT_EQ(broadcast_dirty(world, rooms), BroadcastStats{});
  EXPECT_TRUE(rooms.to_rooms.empty());
  EXPECT_TRUE(rooms.to_all.empty());
}

TEST(BroadcastTest, EachAreaGetsOneUpdateWithFullRecordsThenDeparturesThenRemovals) {
  GameWorld world = empty_world();
  const Entity a = place(world, "a", 1, "A");
  const Entity b = place(world, "b", 2, "A");
  const Entity c = place(world, "c", 3, "B");
  const Entity doomed = place(world, "doomed", 4, "A");
  place(world, "quiet", 5, "A");
  world.dirty.clear();

  // Marked in reverse order and one of them twice: the update must still list a before b, each
  // once.
  world.mark_dirty(b);
  world.mark_dirty(a);
  world.mark_dirty(a);
  world.mark_dirty(c);
  world.mark_dirty(doomed);  // changed and destroyed in one tick: Full first, then Destroy
  depart(world, "walker", "A");
  depart(world, "picked", "B");
  world.destroy_entity(doomed);

  RecordingRooms rooms;
  rooms.sizes["A"] = 2;
  rooms.sizes["B"] = 1;
  const BroadcastStats counted = broadcast_dirty(world, rooms);

  ASSERT_EQ(rooms.to_rooms.size(), 2u);
  const server_msg::StateUpdate* in_a = rooms.update_for("A");
  const server_msg::StateUpdate* in_b = rooms.update_for("B");
  ASSERT_NE(in_a, nullptr);
  ASSERT_NE(in_b, nullptr);
  EXPECT_EQ(in_a->area_id, "A");
  // The full records come in store order, whatever order the entities were marked in.
  EXPECT_EQ(kinds(*in_a),
            (std::vector<std::string>{"Full:a", "Full:b", "Full:doomed", "Destroy:walker", "Destroy:doomed"}));
  EXPECT_EQ(kinds(*in_b), (std::vector<std::string>{"Full:c", "Destroy:picked"}));
  for (const EntityDelta& d : in_a->events) {
    const auto* full = std::get_if<DeltaFull>(&d.delta);
    if (full == nullptr) continue;
    EXPECT_EQ(full->entity.id, d.id);
    // The doomed entity is gone from the world by now, so only a and b can be serialized again for
    // comparison.
    if (d.id == "a" || d.id == "b") {
      EXPECT_EQ(full->entity, views::serialize_entity(world, d.id == "a" ? a : b));
    }
  }

  // Each area is encoded once, and its bytes count once per receiver.
  const auto size_a = std::get<EncodedMessage>(encode_server_message(ServerMessage{*in_a})).size();
  const auto size_b = std::get<EncodedMessage>(encode_server_message(ServerMessage{*in_b})).size();
  // One tick with changes, two areas, 2 + 1 = 3 sends, two encodings, and the bytes of A's frame
  // counted twice plus B's once.
  EXPECT_EQ(counted, (BroadcastStats{1, 2, 3, 2, 2 * size_a + size_b}));

  // Everything recorded is cleared and the destroyed entity is gone.
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_TRUE(world.area_departures().empty());
  EXPECT_TRUE(world.destroy_list().empty());
  EXPECT_FALSE(world.ecs.contains(doomed));
  EXPECT_FALSE(world.entity_by_id("doomed").has_value());
  EXPECT_FALSE(testing_support::listed(world.entities_in_area("A"), doomed));
  EXPECT_TRUE(world.ecs.contains(a));

  // The next tick has nothing to send.
  rooms.to_rooms.clear();
  // Nothing was marked since, so a departure or destruction left over from the first run would
  // show up here as a new update.
  broadcast_dirty(world, rooms);
  EXPECT_TRUE(rooms.to_rooms.empty());
}

TEST(BroadcastTest, FullRecordsComeInStoreOrderWhenASlotIsReusedWithinTheTick) {
  GameWorld world = empty_world();
  const Entity a = place(world, "a", 1, "A");
  // Its slot lies between those of a and c, which is what makes the position of its successor in
  // the update telling.
  const Entity gone = place(world, "gone", 2, "A");
  const Entity c = place(world, "c", 3, "A");
  const Entity other = place(world, "other", 4, "B");
  world.dirty.clear();

  world.mark_dirty(other);
  world.mark_dirty(c);
  // Marked here before its removal and again after it. Neither mark may give a record for it, nor
  // a second record for the entity that takes over its slot.
  world.mark_dirty(gone);
  world.remove_entity_now(gone);
  const Entity reused = place(world, "reused", 5, "A");  // takes the freed slot
  // The premise of the test: without the same slot, the expected order below would prove nothing
  // about reuse.
  ASSERT_EQ(reused.index, gone.index);
  world.mark_dirty(reused);
  world.mark_dirty(a);
  world.mark_dirty(gone);  // a stale handle: passed over

  RecordingRooms rooms;
  rooms.sizes["A"] = 1;
  rooms.sizes["B"] = 1;
  const BroadcastStats counted = broadcast_dirty(world, rooms);
  ASSERT_NE(rooms.update_for("A"), nullptr);
  ASSERT_NE(rooms.update_for("B"), nullptr);
  // The newest entity comes second because the order follows the slots, not the time of creation
  // or of marking.
  EXPECT_EQ(kinds(*rooms.update_for("A")), (std::vector<std::string>{"Full:a", "Full:reused", "Full:c"}));
  EXPECT_EQ(kinds(*rooms.update_for("B")), std::vector<std::string>{"Full:other"});
  // One encoding per area, however many records the area's update holds.
  EXPECT_EQ(counted.serialize_calls, 2u);
  EXPECT_TRUE(world.dirty.empty());
}

TEST(BroadcastTest, ARemovalGoesToTheAreaTheEntityWasDestroyedIn) {
  GameWorld world = empty_world();
  const Entity moved_off = place(world, "moved", 1, "A");
  const Entity carried = place(world, "carried", 2, "A");
  // The area is fixed at this moment, while the entity still stands in A.
  world.destroy_entity(moved_off);
  world.set_position(moved_off, Position{7, 7, "B"});  // the removal still goes to A
  world.clear_position(carried);
  world.destroy_entity(carried);  // no Position left: the empty area id
  world.dirty.clear();
  // Leaving A recorded both departures; only the removals of the destructions are looked at here.
  ASSERT_EQ(world.take_area_departures().size(), 2u);

  RecordingRooms rooms;
  rooms.sizes["A"] = 1;
  rooms.sizes[""] = 1;
  rooms.sizes["B"] = 1;
  const BroadcastStats counted = broadcast_dirty(world, rooms);
  ASSERT_NE(rooms.update_for("A"), nullptr);
  ASSERT_NE(rooms.update_for(""), nullptr);
  EXPECT_EQ(kinds(*rooms.update_for("A")), std::vector<std::string>{"Destroy:moved"});
  EXPECT_EQ(kinds(*rooms.update_for("")), std::vector<std::string>{"Destroy:carried"});
  // B has a subscriber, so it would have received an update if the later position had decided
  // where the removal goes.
  EXPECT_EQ(rooms.update_for("B"), nullptr);
  // Two groups, one receiver and one encoding each.
  EXPECT_EQ(counted.areas, 2u);
  EXPECT_EQ(counted.sends, 2u);
  EXPECT_EQ(counted.serialize_calls, 2u);
  EXPECT_FALSE(world.ecs.contains(moved_off));
  EXPECT_FALSE(world.ecs.contains(carried));
  EXPECT_TRUE(world.entities_in_area("B").empty());
}

TEST(BroadcastTest, AnEntityWhoseIdWasTakenOverIsRemovedWithoutAnAnnouncement) {
  GameWorld world = empty_world();
  const Entity old_holder = place(world, "x", 1, "A");
  const Entity faction = world.store_entity(Name{"x", "x", ""});
  // Registering the same id again makes it name the second entity, while the first one still
  // stands in A.
  world.register_id(faction, "x");
  world.dirty.clear();
  world.destroy_entity(old_holder);
  RecordingRooms rooms;
  rooms.sizes["A"] = 1;
  // A has a receiver, yet all counters stay zero: a removal that is not announced does not make
  // its area count as changed.
  EXPECT_EQ(broadcast_dirty(world, rooms), BroadcastStats{});
  EXPECT_TRUE(rooms.to_rooms.empty());  // "x" names the faction now, which nobody is shown
  // The entity is removed all the same; only the message is left out.
  EXPECT_FALSE(world.ecs.contains(old_holder));
  EXPECT_TRUE(world.entities_in_area("A").empty());
  EXPECT_EQ(world.entity_by_id("x"), faction);
}

TEST(BroadcastTest, AChangeIsSentOnlyForEntitiesOnTheMap) {
  GameWorld world = empty_world();
  const Entity off_map = world.store_entity(Name{"held", "", ""});
  world.register_id(off_map, "held");
  // Stored with a Position but without a registered id, the opposite of the entity above.
  const Entity no_id = world.store_entity(Position{4, 4, "A"});
  world.mark_dirty(off_map);
  world.mark_dirty(no_id);

  RecordingRooms rooms;
  rooms.sizes["A"] = 1;
  broadcast_dirty(world, rooms);
  ASSERT_EQ(rooms.to_rooms.size(), 1u);
  const server_msg::StateUpdate* in_a = rooms.update_for("A");
  ASSERT_NE(in_a, nullptr);
  // Being on the map is what decides: the entity without an id is sent, under an empty one, and
  // the one with an id but no position is not.
  EXPECT_EQ(kinds(*in_a), std::vector<std::string>{"Full:"});
  EXPECT_TRUE(world.dirty.empty());
}

TEST(BroadcastTest, AnAreaWithoutSubscribersIsCountedButGetsNoUpdate) {
  GameWorld world = empty_world();
  const Entity watched = place(world, "watched", 1, "A");
  const Entity unwatched = place(world, "unwatched", 2, "B");
  const Entity doomed = place(world, "doomed", 3, "B");
  world.dirty.clear();
  world.mark_dirty(watched);
  world.mark_dirty(unwatched);
  depart(world, "walker", "B");
  world.destroy_entity(doomed);

  RecordingRooms rooms;
  // Only A gets a size, which leaves B without subscribers.
  rooms.sizes["A"] = 4;
  const BroadcastStats counted = broadcast_dirty(world, rooms);

  ASSERT_EQ(rooms.to_rooms.size(), 1u);
  ASSERT_NE(rooms.update_for("A"), nullptr);
  EXPECT_EQ(kinds(*rooms.update_for("A")), std::vector<std::string>{"Full:watched"});
  const auto size = rooms.frames.at(0)->size();
  // One tick, two areas with changes, four sends, one encoding: B adds to the area count but costs
  // neither a send nor an encoding.
  EXPECT_EQ(counted, (BroadcastStats{1, 2, 4, 1, 4 * size}));
  // The unwatched area's records are cleared all the same, and its destroyed entity is gone.
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_TRUE(world.area_departures().empty());
  EXPECT_TRUE(world.destroy_list().empty());
  EXPECT_FALSE(world.ecs.contains(doomed));
  EXPECT_TRUE(world.ecs.contains(unwatched));
}

// `count` changed entities placed in seven areas in turn, so that each area's records lie all over
// the store, with a departure and a destruction; every area but "A3" has subscribers.
struct ManyChanges {
  GameWorld world = empty_world();
  RecordingRooms rooms;

  explicit ManyChanges(std::size_t count) {
    constexpr std::size_t kAreas = 7;
    std::vector<Entity> placed;
    for (std::size_t i = 0; i < count; ++i) {
      // Neighbours in the store go to different areas: e0 and e7 are in A0, e1 and e8 in A1.
      placed.push_back(place(world, "e" + std::to_string(i), static_cast<std::int32_t>(i),
                             "A" + std::to_string(i % kAreas)));
    }
    world.dirty.clear();
    for (const Entity e : placed) world.mark_dirty(e);
    depart(world, "walker", "A2");
    world.destroy_entity(placed.at(count / 2));
    for (std::size_t a = 0; a < kAreas; ++a) {
      // The receiver counts differ, A0 having 1 and A6 having 7, so a frame counted for the wrong
      // area changes the byte total. The sends add up to 1 + 2 + 3 + 5 + 6 + 7 = 24.
      if (a != 3) rooms.sizes["A" + std::to_string(a)] = a + 1;
    }
  }
};

TEST(BroadcastTest, ATickOfManyRecordsWrittenInPiecesGivesTheFramesOfOneWalk) {
  const std::size_t count = kMinRecordsToSplit + 777;
  // The reference run, which gets no workers.
  ManyChanges alone(count);
  const BroadcastStats one_walk = broadcast_dirty(alone.world, alone.rooms);
  // Seven areas less A3, which has no subscribers.
  ASSERT_EQ(alone.rooms.frames.size(), 6u);
  // The result must not depend on how many helpers share the work.
  for (const std::size_t helpers : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    // Built anew for each round, since a run clears the records it sends.
    ManyChanges split(count);
    utils::ShareWorkers workers(helpers);
    EXPECT_EQ(broadcast_dirty(split.world, split.rooms, &workers), one_walk);
    ASSERT_EQ(split.rooms.frames.size(), alone.rooms.frames.size());
    for (std::size_t i = 0; i < alone.rooms.frames.size(); ++i) {
      EXPECT_EQ(split.rooms.to_rooms[i].first, alone.rooms.to_rooms[i].first);
      // The pointers are dereferenced, so this compares the encoded bytes and not the identity of
      // the frames.
      EXPECT_TRUE(*split.rooms.frames[i] == *alone.rooms.frames[i]) << "frame " << i;
    }
    EXPECT_TRUE(split.world.dirty.empty());
    EXPECT_TRUE(split.world.destroy_list().empty());
  }
}

// Four ticks of changes over areas "A", "B" and "C" (subscribed) and "Quiet" (not): two areas, then
// one other, then enough records to be written in pieces, then one area again.
struct ChangingTicks {
  static constexpr std::size_t kTicks = 4;
  GameWorld world = empty_world();
  RecordingRooms rooms;
  std::vector<Entity> placed;

  ChangingTicks() {
    const std::vector<std::string> areas = {"A", "B", "C", "Quiet"};
    // Three in four are in subscribed areas: more than enough to split the third tick's records.
    for (std::size_t i = 0; i < 2 * kMinRecordsToSplit; ++i) {
      // The index modulo 4 gives the area: 0 is A, 1 is B, 2 is C, 3 is Quiet.
      placed.push_back(place(world, "e" + std::to_string(i), static_cast<std::int32_t>(i), areas[i % areas.size()]));
    }
    world.dirty.clear();
    for (const char* area : {"A", "B", "C"}) rooms.sizes[area] = 2;
  }

  // Records the changes of tick `tick`.
  void change(std::size_t tick) {
    const auto mark_area = [&](std::size_t area) {
      // The step of 4 matches the four areas, so the argument picks one of them: mark_area(2)
      // marks the entities 2, 6, ... 38, ten in all, which stand in C.
      for (std::size_t i = area; i < 40; i += 4) world.mark_dirty(placed[i]);
    };
    switch (tick) {
      case 0:
        mark_area(0);
        mark_area(1);
        // Quiet has no subscribers, so this departure must not lead to a message.
        depart(world, "walker", "Quiet");
        break;
      case 1:
        mark_area(2);
        break;
      case 2:
        for (const Entity e : placed) world.mark_dirty(e);
        // Index 5 is in B, as 5 modulo 4 is 1. The last tick marks only A's entities, so the
        // destroyed handle is not used again.
        world.destroy_entity(placed[5]);
        break;
      default:
        mark_area(0);
        break;
    }
  }
};

TEST(BroadcastTest, AScratchKeptOverTicksSendsWhatFreshRunsSend) {
  ChangingTicks fresh;
  ChangingTicks kept;
  // Lives across all four ticks, so anything a tick leaves behind in it could leak into the next;
  // the run it is compared with is given no scratch.
  BroadcastScratch scratch;
  utils::ShareWorkers workers(2);
  for (std::size_t tick = 0; tick < ChangingTicks::kTicks; ++tick) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    fresh.change(tick);
    kept.change(tick);
    const std::size_t sent_before = fresh.rooms.to_rooms.size();
    // The two calls work on separate worlds and rooms and have only the workers in common.
    EXPECT_EQ(broadcast_dirty(kept.world, kept.rooms, &workers, scratch), broadcast_dirty(fresh.world, fresh.rooms, &workers));
    ASSERT_EQ(kept.rooms.to_rooms.size(), fresh.rooms.to_rooms.size());
    // Each tick must send something, or the loop below would compare nothing and pass.
    EXPECT_GT(fresh.rooms.to_rooms.size(), sent_before);
    for (std::size_t i = sent_before; i < fresh.rooms.to_rooms.size(); ++i) {
      EXPECT_EQ(kept.rooms.to_rooms[i].first, fresh.rooms.to_rooms[i].first);
      EXPECT_TRUE(*kept.rooms.frames[i] == *fresh.rooms.frames[i]) << "frame " << i;
    }
  }
  // Tick 1 changed only "C", tick 3 only "A": the areas of earlier ticks were not sent again.
  std::vector<std::string> areas;
  // The rooms are not emptied between ticks, so the list holds all 2 + 1 + 3 + 1 = 7 updates.
  for (const auto& [area, message] : kept.rooms.to_rooms) areas.push_back(area);
  EXPECT_EQ(areas, (std::vector<std::string>{"A", "B", "C", "A", "B", "C", "A"}));
}

TEST(BroadcastTest, TheWorldClockGoesToEveryConnectionOnTheHour) {
  // An hour is 200 ticks and tick 0 counts as a boundary. The neighbours 199 and 201 must stay
  // silent, as must 12,345, which is 145 past a boundary, while 12,400 is 62 times 200.
  const std::vector<std::pair<std::uint64_t, bool>> ticks = {
      {0, true}, {1, false}, {199, false}, {200, true}, {201, false}, {400, true}, {12'345, false}, {12'400, true}};
  for (const auto& [tick, sent] : ticks) {
    SCOPED_TRACE(tick);
    RecordingRooms rooms;
    broadcast_world_clock_if_hour_boundary(rooms, tick);
    if (sent) {
      ASSERT_EQ(rooms.to_all.size(), 1u);
      EXPECT_EQ(rooms.to_all[0], ServerMessage{server_msg::WorldClock{tick}});
    } else {
      EXPECT_TRUE(rooms.to_all.empty());
    }
    EXPECT_TRUE(rooms.to_rooms.empty());
  }
}

TEST(BroadcastTest, RunsAddUpInTheWindowAndTheReportLineShowsThem) {
  GameWorld world = empty_world();
  RecordingRooms rooms;
  rooms.sizes["A"] = 3;
  BroadcastStats window;
  for (int i = 0; i < 2; ++i) {
    // The previous run cleared its records, so each run sends just the entity added in its own
    // round.
    world.mark_dirty(place(world, "e" + std::to_string(i), i, "A"));
    window += broadcast_dirty(world, rooms);
  }
  window += broadcast_dirty(world, rooms);  // nothing changed: not counted
  const auto one = std::get<EncodedMessage>(encode_server_message(rooms.to_rooms[0].second)).size();
  const auto two = std::get<EncodedMessage>(encode_server_message(rooms.to_rooms[1].second)).size();

  // Two runs with changes, each with one area, three receivers and one encoding: 2 ticks, 2 areas,
  // 3 + 3 = 6 sends, 2 encodings, and each frame's bytes counted three times.
  EXPECT_EQ(broadcast_report_line(4321, window),
            "[tick 4321] bcast/200t ticks_with_deltas=2 areas=2 sends=6 serialize_calls=2 payload_bytes=" +
                std::to_string(3 * (one + two)));

  // The sums stop at the largest 64-bit value instead of wrapping.
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // Each field stops on its own: top - 1 plus 3 stays at top, while 5 plus 5 still gives an
  // ordinary 10.
  BroadcastStats full{top, top, top - 1, 5, top};
  full += BroadcastStats{1, 1, 3, 5, 0};
  EXPECT_EQ(full, (BroadcastStats{top, top, top, 10, top}));
}

}  // namespace broadcast_test
}  // namespace ormela::systems
