/*
 * Drives a Pipeline run by run and checks which slots ran, what reached the rooms, what went to
 * stderr and what the metrics published. Where the schedule or the report matters, recorders stand
 * in for the server's slots and append their keys to one shared list; where messages matter, the
 * default slots run against recording rooms or a whole game loop. Tests that call run directly set
 * the world's tick first, because the recorders compare it with the tick passed in. Statistics
 * cover windows of 200 runs of one Pipeline, so a helper keeps running until the closing run logs
 * its report.
 */
#include "systems/pipeline.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_messages.hpp"
#include "game_loop.hpp"
#include "metrics/metrics.hpp"
#include "network/wire_codec.hpp"
#include "../support/recording_queue.hpp"
#include "views/serialize.hpp"
#include "recording_rooms.hpp"

namespace ormela::systems {
namespace pipeline_test {

using world::GameWorld;

// The slots that ran, in order, as their report keys.
std::vector<std::string>& ran() {
  // One list outlives the single tests, and recorders in other tests append to it too, so a test
  // that reads it must clear it first.
  static std::vector<std::string> slots;
  return slots;
}

// The slot is a template argument, so each slot gets a function of its own that knows its key
// without being told at run time.
template <Slot S>
void record(SlotContext& context) {
  // Fails for a caller that passes a tick to run without setting the same one on the world.
  EXPECT_EQ(context.tick, context.world.tick);
  ran().emplace_back(report_key(S));
}

// Expands the indices 0 to kSlotCount - 1 so that entry i records Slot i; a slot added to the
// count gets its recorder without an edit here.
template <std::size_t... I>
constexpr SlotTable recording_table(std::index_sequence<I...>) {
  return SlotTable{record<static_cast<Slot>(I)>...};
}
constexpr SlotTable kRecording = recording_table(std::make_index_sequence<kSlotCount>{});

GameWorld empty_world() { return GameWorld(registry::Registry{}, world::Events{}); }

// The text of a report line with each "key=<digits>.<two digits>" value replaced by "key=#", and
// the values themselves; a value of another shape is left as it is, so the comparison fails.
std::string mask_values(const std::string& line, std::vector<double>* values = nullptr) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    out += line[i];
    // Only text after an equals sign can be a value, so the digits in "[tick 77]" or "200t" are
    // copied as they stand.
    if (line[i++] != '=') continue;
    std::size_t j = i;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
    // The bounds test keeps both decimals inside the line, and the last clause rejects a third
    // one. In "a=12.34" (7 characters) j stops at 4, j + 2 = 6 is inside and j + 3 = 7 is the end,
    // so it matches; "a=12.345" has a digit at 7 and does not.
    const bool shaped = j > i && j + 2 < line.size() && line[j] == '.' &&
                        std::isdigit(static_cast<unsigned char>(line[j + 1])) &&
                        std::isdigit(static_cast<unsigned char>(line[j + 2])) &&
                        (j + 3 == line.size() || !std::isdigit(static_cast<unsigned char>(line[j + 3])));
    // Here i still stands just after the equals sign, so the outer loop copies the odd value
    // character by character.
    if (!shaped) continue;
    if (values != nullptr) values->push_back(std::stod(line.substr(i, j + 3 - i)));
    out += '#';
    i = j + 3;
  }
  return out;
}

// Runs the pipeline until a statistics window closes; returns what it logged then.
// The closed window is handed to `metrics` when one is given.
std::string run_until_window_closes(Pipeline& pipeline, GameWorld& world, Rooms& rooms, std::uint64_t& tick,
                                    server::metrics::Metrics* metrics = nullptr) {
  // A window holds 200 runs, so wherever in a window the pipeline stands, 200 more are enough to
  // reach a close.
  for (int i = 0; i < 200; ++i) {
    world.tick = tick;
    ::testing::internal::CaptureStderr();
    // The tick belongs to the caller and moves on with each run, the closing one included; after
    // the return the closing tick is tick - 1.
    const std::optional<ClosedWindow> closed = pipeline.run(world, rooms, tick++);
    std::string logged = ::testing::internal::GetCapturedStderr();
    // Publishing comes before the return below, so the metrics already hold this window when the
    // caller reads them.
    if (closed && metrics != nullptr) server::publish_window(*metrics, *closed);
    // The end is recognised by output, not by `closed`: a slot that logged anything earlier would
    // end the loop before the window does.
    if (!logged.empty()) return logged;
  }
  ADD_FAILURE() << "no window closed in 200 runs";
  return {};
}

// The expected rows fit faction on multiples of 20, growth on multiples of 100, the three zone
// slots on multiples of 10 and the clock on multiples of 200. Ticks 199 and 12'345 fall on none of
// these, so just the slots of every tick and the broadcast remain.
TEST(PipelineTest, SlotsRunInOrderOnTheirPeriods) {
  const std::string every = "eat_cd ambient job pawn_act needs blue craft decay";
  struct Case {
    std::uint64_t tick;
    std::string slots;
    bool clock;
  };
  const std::vector<Case> cases = {
      {0, "eat_cd ambient faction job pawn_act needs blue craft decay growth hz hl fz bcast", true},
      {1, every + " bcast", false},
      {10, every + " hz hl fz bcast", false},
      {20, "eat_cd ambient faction job pawn_act needs blue craft decay hz hl fz bcast", false},
      {30, every + " hz hl fz bcast", false},
      {40, "eat_cd ambient faction job pawn_act needs blue craft decay hz hl fz bcast", false},
      {50, every + " hz hl fz bcast", false},
      {100, "eat_cd ambient faction job pawn_act needs blue craft decay growth hz hl fz bcast", false},
      {199, every + " bcast", false},
      {200, "eat_cd ambient faction job pawn_act needs blue craft decay growth hz hl fz bcast", true},
      {12'345, every + " bcast", false},
  };
  GameWorld world = empty_world();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    // New rooms for each case, so the count of clock messages below is this run's alone.
    RecordingRooms rooms;
    ran().clear();
    world.tick = c.tick;
    ::testing::internal::CaptureStderr();
    // A new pipeline per case shows that the periods follow the tick number, not how many runs
    // came before.
    Pipeline(kRecording).run(world, rooms, c.tick);
    ::testing::internal::GetCapturedStderr();
    std::string joined;
    for (const std::string& key : ran()) joined += (joined.empty() ? "" : " ") + key;
    EXPECT_EQ(joined, c.slots);
    // All slots are recorders here, so a clock message can only come from the run itself, not from
    // the broadcast slot.
    EXPECT_EQ(rooms.to_all.size(), c.clock ? 1u : 0u);
  }
}

TEST(PipelineTest, TheServerSlotsSendTheTicksChangesAndTheClock) {
  GameWorld world = empty_world();
  const world::Entity e = world.store_entity();
  world.register_id(e, "e1");
  world.set_position(e, Position{1, 2, "A"});
  world.mark_dirty(e);
  RecordingRooms rooms;
  // Without an entry in `sizes` the room has no members and the recording rooms drop the update.
  rooms.sizes["A"] = 1;
  // 400 is a multiple of 200, so the clock is due in the same run as the change.
  world.tick = 400;
  ::testing::internal::CaptureStderr();
  Pipeline().run(world, rooms, 400);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(rooms.update_for("A"), nullptr);
  EXPECT_EQ(rooms.update_for("A")->events.at(0).id, "e1");
  ASSERT_EQ(rooms.to_all.size(), 1u);
  EXPECT_EQ(rooms.to_all[0], ServerMessage{server_msg::WorldClock{400}});
  // The broadcast must empty the dirty set, or the next tick would send the same change again.
  EXPECT_TRUE(world.dirty.empty());
}

TEST(PipelineTest, EveryTwoHundredthRunReportsTheWindowThenTheBroadcast) {
  GameWorld world = empty_world();
  RecordingRooms rooms;
  std::uint64_t tick = 12'345;
  Pipeline pipeline(kRecording);
  // Brings the pipeline to the start of a window. Starting at 12'345, the 200 runs end with tick
  // 12'544.
  run_until_window_closes(pipeline, world, rooms, tick);

  // The window counts runs, not tick numbers: the 200th run from here closes it, at whatever tick.
  for (int run = 1; run < 200; ++run) {
    world.tick = tick;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(pipeline.run(world, rooms, tick++).has_value());
    ASSERT_EQ(::testing::internal::GetCapturedStderr(), "") << "run " << run;
  }
  // After 199 silent runs this is 12'744, no multiple of 200, which shows that the close does not
  // depend on the tick number.
  const std::uint64_t closing = tick;
  const std::string logged = run_until_window_closes(pipeline, world, rooms, tick);
  // Exactly one more run was needed: the helper returned on its first pass.
  ASSERT_EQ(tick, closing + 1);
  const std::string at = "[tick " + std::to_string(closing) + "] ";
  // Timings differ from run to run and are masked; the broadcast counts have no decimals, stay
  // unmasked and must be exactly zero, as a recorder took the broadcast's place.
  EXPECT_EQ(mask_values(logged),
            at + "systems ms/200t eat_cd=# ambient=# faction=# job=# pawn_act=# needs=# blue=# craft=# decay=# "
                 "growth=# hz=# hl=# fz=# bcast=#\n" +
                at + "bcast/200t ticks_with_deltas=0 areas=0 sends=0 serialize_calls=0 payload_bytes=0\n");
}

// Three windows are closed: an empty one, one with a single change and a quiet one. After the
// third, the log shows the quiet window's zeros while the snapshot still shows the second window's
// broadcast figures.
TEST(PipelineTest, PublishedBroadcastFiguresAreThoseOfTheWindowBefore) {
  GameWorld world = empty_world();
  RecordingRooms rooms;
  rooms.sizes["A"] = 2;
  std::uint64_t tick = 1;
  Pipeline pipeline;
  server::metrics::Metrics metrics;
  run_until_window_closes(pipeline, world, rooms, tick, &metrics);

  // One window with one change in a subscribed area, then one without any change.
  const world::Entity e = world.store_entity();
  world.register_id(e, "e1");
  world.set_position(e, Position{1, 2, "A"});
  world.mark_dirty(e);
  run_until_window_closes(pipeline, world, rooms, tick, &metrics);
  const std::string logged = run_until_window_closes(pipeline, world, rooms, tick, &metrics);
  EXPECT_NE(logged.find("bcast/200t ticks_with_deltas=0 areas=0 sends=0 serialize_calls=0 payload_bytes=0\n"),
            std::string::npos)
      << logged;

  const DebugServerPerf perf = metrics.latest_perf_snapshot();
  // Encodes the recorded message again to learn the payload size; std::get throws if the encoding
  // failed. Two members count it twice, so a payload of 60 bytes would give 120 / 200 = 0.6 per
  // tick.
  const auto bytes = std::get<EncodedMessage>(encode_server_message(rooms.to_rooms.at(0).second)).size();
  EXPECT_DOUBLE_EQ(perf.broadcast_ticks_with_deltas_per_tick, 1.0 / 200);
  EXPECT_DOUBLE_EQ(perf.broadcast_areas_per_tick, 1.0 / 200);
  EXPECT_DOUBLE_EQ(perf.broadcast_sends_per_tick, 2.0 / 200);
  EXPECT_DOUBLE_EQ(perf.broadcast_serialize_calls_per_tick, 1.0 / 200);  // one encoding for both
  EXPECT_DOUBLE_EQ(perf.broadcast_payload_bytes_per_tick, 2.0 * static_cast<double>(bytes) / 200);
}

// Interleaves two pipelines over the same ticks; counters shared between them would show the busy
// world's sends in the quiet one's window.
TEST(PipelineTest, TwoPipelinesKeepTheirOwnWindows) {
  GameWorld busy = empty_world();
  GameWorld quiet = empty_world();
  RecordingRooms rooms;
  rooms.sizes["A"] = 1;
  Pipeline busy_pipeline;
  Pipeline quiet_pipeline;
  std::optional<ClosedWindow> busy_closed;
  std::optional<ClosedWindow> quiet_closed;
  ::testing::internal::CaptureStderr();
  for (std::uint64_t tick = 1; tick <= 200; ++tick) {
    busy.tick = quiet.tick = tick;
    // One new entity with its own id per tick makes each of the 200 ticks carry a change, and the
    // single member of A makes that 200 sends.
    const world::Entity e = busy.store_entity();
    busy.register_id(e, "e" + std::to_string(tick));
    busy.set_position(e, Position{1, 2, "A"});
    busy.mark_dirty(e);
    // Each run overwrites the last result, so after the loop only the 200th run's window is left
    // to check.
    busy_closed = busy_pipeline.run(busy, rooms, tick);
    quiet_closed = quiet_pipeline.run(quiet, rooms, tick);
  }
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(busy_closed.has_value());
  ASSERT_TRUE(quiet_closed.has_value());
  EXPECT_EQ(busy_closed->timings.ticks, 200u);
  EXPECT_EQ(quiet_closed->timings.ticks, 200u);
  EXPECT_EQ(busy_closed->broadcast.ticks_with_deltas, 200u);
  EXPECT_EQ(busy_closed->broadcast.sends, 200u);
  EXPECT_EQ(quiet_closed->broadcast, BroadcastStats{});
  EXPECT_EQ(busy_pipeline.broadcast(), BroadcastStats{});  // a new window has begun
}

TEST(PipelineTest, AGameLoopTickSendsAChangeOnlyToTheAreasSubscribers) {
  using Commands = server::network::GameCommands;
  ::testing::internal::CaptureStderr();
  GameWorld start = empty_world();
  start.tick = 1;  // off the hour, so no world clock goes out
  // The callback owns the pipeline, so its window lasts from tick to tick; the lambda must be
  // mutable because run changes that state.
  server::GameLoop loop(std::move(start), std::make_shared<server::network::GameCommandQueue>(),
                        [pipeline = Pipeline()](GameWorld& w, server::network::ConnectionManager& c,
                                                std::uint64_t t) mutable { return pipeline.run(w, c, t); });
  auto ann = std::make_shared<testing_support::RecordingQueue<ServerMessage>>();
  auto bob = std::make_shared<testing_support::RecordingQueue<ServerMessage>>();
  loop.process_command(Commands::Register{1, ann});
  loop.process_command(Commands::Register{2, bob});
  loop.process_command(Commands::Message{client::Connect{"ann"}, 1});
  loop.process_command(Commands::Message{client::SubscribeToArea{"map_a"}, 1});
  loop.process_command(Commands::Message{client::Connect{"bob"}, 2});
  loop.process_command(Commands::Message{client::SubscribeToArea{"map_b"}, 2});

  // Spawned straight into the world after both subscriptions, so the shed can reach Ann only
  // through the tick's broadcast.
  auto [shed, shed_id] = loop.world().spawn_raw(Position{3, 4, "map_a"}, Name{"Shed", "", ""});
  // Taken before the tick, so the update must carry the shed just as it was spawned.
  const SerializedEntity view = views::serialize_entity(loop.world(), shed);
  loop.run_tick();
  loop.run_tick();  // a quiet tick sends nothing
  ::testing::internal::GetCapturedStderr();

  const std::vector<ServerMessage> to_ann = ann->take();
  const std::vector<ServerMessage> to_bob = bob->take();

  // The exact size also covers the second tick: had it sent the change again, there would be four
  // messages.
  ASSERT_EQ(to_ann.size(), 3u);  // Welcome, Ok, then the change
  const ServerMessage update = server_msg::StateUpdate{"map_a", {EntityDelta{shed_id, DeltaFull{view}}}};
  EXPECT_EQ(to_ann[2], update);
  ASSERT_EQ(to_bob.size(), 2u);  // Welcome, Ok, and nothing of map_a
  EXPECT_EQ(message_name(to_bob[1]), "Ok");
}

// Sleeps a few milliseconds in the faction slot, which runs on 10 ticks of every 200.
void slow_faction(SlotContext& context) {
  // Still records, so the check of the world's tick applies to this slot too.
  record<Slot::faction_planning>(context);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(PipelineTest, TheReportShowsEachSlotsTotalOverTheWindow) {
  SlotTable slots = kRecording;
  slots[index(Slot::faction_planning)] = slow_faction;
  GameWorld world = empty_world();
  RecordingRooms rooms;
  std::uint64_t tick = 0;
  Pipeline pipeline(slots);
  server::metrics::Metrics metrics;
  run_until_window_closes(pipeline, world, rooms, tick, &metrics);
  const std::string logged = run_until_window_closes(pipeline, world, rooms, tick, &metrics);
  // The broadcast line follows the first newline and holds no slot timings.
  const std::string systems_line = logged.substr(0, logged.find('\n'));
  std::vector<double> values;
  mask_values(systems_line, &values);
  // The lookups below use slot indices, which holds only if there is one value per slot, in slot
  // order.
  ASSERT_EQ(values.size(), kSlotCount) << logged;
  const double faction = values[index(Slot::faction_planning)];
  EXPECT_GE(faction, 50.0);  // ten runs of at least 5 ms, summed, not divided
  EXPECT_LT(values[index(Slot::growth)], faction);

  // The metrics publish milliseconds per run: the window's total divided by its 200 runs, under
  // each slot's metrics key.
  const DebugServerPerf perf = metrics.latest_perf_snapshot();
  EXPECT_EQ(perf.window_ticks, 200u);
  // In slot order, to match `values`. The zone slots have other names here than in the log:
  // harvest_z, haul_z and forestry_z for hz, hl and fz.
  const std::vector<std::string> keys = {"eat_cd", "ambient", "faction", "job", "pawn_act", "needs", "blue",
                                         "craft", "decay", "growth", "harvest_z", "haul_z", "forestry_z", "bcast"};
  ASSERT_EQ(perf.systems_ms_per_tick.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    const double* per_run = perf.systems_ms_per_tick.get(keys[i]);
    ASSERT_NE(per_run, nullptr);
    // The log rounds to two decimals and may be off by 0.005 ms; the rest of the tolerance is for
    // floating point. Unlike the broadcast figures, these timings belong to the window just
    // logged.
    EXPECT_NEAR(*per_run * 200, values[i], 0.006);
  }
  // At least 50 ms over 200 runs is 0.25 ms per run.
  EXPECT_GE(*perf.systems_ms_per_tick.get("faction"), 0.25);
}

// Fills a window by hand to fix the format: totals in nanoseconds are divided by 1'000'000 and not
// by the ticks, which show up only in the "200t" label.
TEST(PipelineTest, TheSystemsLineShowsMillisecondsWithTwoDecimals) {
  SystemTimings window;
  window.totals_ns[index(Slot::eating_cooldowns)] = 600'000'000;  // 3 ms in each of 200 runs
  window.totals_ns[index(Slot::faction_planning)] = 50'000'000;
  // 1.234567 ms is shown as 1.23, and the 4'999 ns below, 0.004999 ms, just misses rounding up to
  // 0.01.
  window.totals_ns[index(Slot::harvest_zones)] = 1'234'567;
  window.totals_ns[index(Slot::forestry_zones)] = 4'999;
  // The cast must come before the shift, since shifting a 64-bit value by 64 is undefined. 2^64 ns
  // is 18446744073709.551616 ms, so the line also shows that the conversion keeps its decimals at
  // this size.
  window.totals_ns[index(Slot::broadcast)] = static_cast<Nanoseconds>(1) << 64;  // beyond 64-bit totals
  window.ticks = 200;
  EXPECT_EQ(systems_report_line(77, window),
            "[tick 77] systems ms/200t eat_cd=600.00 ambient=0.00 faction=50.00 job=0.00 pawn_act=0.00 needs=0.00 "
            "blue=0.00 craft=0.00 decay=0.00 growth=0.00 hz=1.23 hl=0.00 fz=0.00 "
            "bcast=18446744073709.55");
}

}  // namespace pipeline_test
}  // namespace ormela::systems
