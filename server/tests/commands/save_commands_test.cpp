// SaveGame through the real dispatch: the file, its name, the log line and the replies.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/failing_file_system.hpp"
#include "../support/gated_file_system.hpp"
#include "../support/recording_queue.hpp"
#include "../support/save_settings.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/stderr_capture.hpp"
#include "dispatch_session.hpp"
#include "game_loop.hpp"
#include "world/persistence/snapshot_codec.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::server::commands {
namespace save_commands_test {

using namespace testing;
namespace fs = std::filesystem;
using testing_support::file_text;

// 10:00:00.250 UTC on 15 January 2024.
std::chrono::system_clock::time_point fixed_clock() {
  // The quarter of a second is there to be dropped: the file name goes down to whole seconds only.
  return std::chrono::system_clock::time_point(std::chrono::seconds(1705312800) + std::chrono::milliseconds(250));
}
// The name a save gets under fixed_clock. The two must change together.
constexpr char kFileName[] = "world-2024-01-15_10-00-00.json";

// How long a test waits for a save written off the loop.
constexpr auto kWriteTimeout = std::chrono::seconds(30);

// Runs ticks until `done` says so (a failure after kWriteTimeout); at least two.
template <class Done>
void run_ticks_until(GameLoop& loop, Done&& done) {
  // The steady clock keeps the time limit right even if the system time is changed during the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + kWriteTimeout;
  // This tick and the first one of the loop below make up the promised two, even when `done`
  // already holds.
  loop.run_tick();
  do {
    loop.run_tick();
    // Sleeps only while the answer is missing, to give the writer time without spinning. `done` is
    // called several times a round, so it must be a plain check that changes nothing.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (!done() && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(done()) << "no answer in time";
}

// Sends the messages in the order given. send() must be awaited, so one coroutine on a short-lived
// io_context does it, outside any game loop.
void queue_from(network::GameCommandQueue& queue,
                std::vector<network::GameCommands::Message> messages) {
  boost::asio::io_context ioc;
  boost::asio::co_spawn(
      ioc,
      [&queue, messages = std::move(messages)]() mutable -> boost::asio::awaitable<void> {
        for (network::GameCommands::Message& m : messages) {
          // Read before the message is moved: the order in which a call's arguments are evaluated
          // is not fixed, so m.conn_id must not be read beside std::move(m).
          const std::uint64_t source = m.conn_id;
          co_await queue.send(std::move(m), source, 1);
        }
      },
      boost::asio::detached);
  ioc.run();
}

TEST(SaveGameTest, WritesTheSnapshotAndAnswersTheRequesterAlone) {
  Session s;
  s.saves.directory = s.save_folder.path() / "nested" / "save";  // made on first use
  s.saves.clock = fixed_clock;
  // A tick other than the starting one, so that finding 250 in the file proves it came from this
  // world.
  s.world.tick = 250;
  // Encoded before the request, with no tick in between, so the file must match it byte for byte.
  const std::string expected_text = world::persistence::save_to_json(s.world).text;

  std::string log;
  // A connection that never sent Connect may save.
  EXPECT_EQ(s.request(kNoName, client::SaveGame{}, &log), std::vector<ServerMessage>{server_msg::SaveComplete{}});
  // Another connection hears nothing of the save.
  EXPECT_TRUE(s.replies(kAna).empty());

  const fs::path file = *s.saves.directory / kFileName;
  const std::string written = file_text(file);
  EXPECT_EQ(written, expected_text);
  // The size in the log line is compared with the file's size on disk, and the path with the full
  // path of the file.
  EXPECT_EQ(log, "[save] World saved to " + file.string() + " (" + std::to_string(fs::file_size(file)) + " bytes)\n");
  // Beyond matching the text, the file must be accepted by the snapshot reader, with one entity
  // for each id in the world.
  const world::persistence::SnapshotRead read = world::persistence::read_snapshot(written);
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(read.snapshot->current_tick, 250u);
  EXPECT_EQ(read.snapshot->entities.size(), s.world.ids().size());
}

// The names go by the second, so under a fixed clock both saves get the same one. The ticks 1 and
// 2 tell the two snapshots apart.
TEST(SaveGameTest, TwoSavesInOneSecondShareTheNameAndTheSecondStays) {
  Session s;
  s.saves.clock = fixed_clock;
  s.world.tick = 1;
  EXPECT_EQ(s.request(kAna, client::SaveGame{}), std::vector<ServerMessage>{server_msg::SaveComplete{}});
  s.world.tick = 2;
  EXPECT_EQ(s.request(kNoName, client::SaveGame{}), std::vector<ServerMessage>{server_msg::SaveComplete{}});
  // One name in the folder also means that neither save left a temporary file behind.
  EXPECT_EQ(s.save_folder.names(), std::vector<std::string>{kFileName});
  const world::persistence::SnapshotRead read =
      world::persistence::read_snapshot(file_text(s.save_folder.path() / kFileName));
  ASSERT_TRUE(read.snapshot);
  EXPECT_EQ(read.snapshot->current_tick, 2u);
}

TEST(SaveGameTest, FailuresAreAnsweredAndNothingIsLogged) {
  struct Case {
    const char* what;
    // Runs after the fixed clock is set, so a case may put its own clock or folder in its place.
    std::function<void(Session&)> arrange;
    std::string reply;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"a file where the folder should be",
       [](Session& s) {
         testing_support::write_text(s.save_folder.path() / "save", "not a folder");
         s.saves.directory = s.save_folder.path() / "save";
       },
       "Save failed: Not a directory (os error 20)"},
      {"a clock before 1970",
       [](Session& s) {
         s.saves.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(-1)); };
       },
       "Save failed: system clock before Unix epoch: the clock reads 1 s before it"},
      // A snapshot that could not be loaded again is never written.
      {"a number that is not finite",
       [nan](Session& s) { s.world.ecs.insert(s.ana_colonist, Hunger{nan, 100.0}); },
       "Save failed: entity '" + std::string("@") + "' holds a number that is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.saves.clock = fixed_clock;
    c.arrange(s);
    std::string reply = c.reply;
    // The colonist's id is known only once this case's Session exists, so it is put where the '@'
    // is. The other two replies have no '@' and stay as written.
    if (const auto at = reply.find('@'); at != std::string::npos) reply.replace(at, 1, s.id(s.ana_colonist));
    std::string log;
    EXPECT_EQ(s.request(kAna, client::SaveGame{}, &log), std::vector<ServerMessage>{server_msg::Error{reply}});
    // A failed save is told to the requester only; the log line is for saves that were written.
    EXPECT_EQ(log, "");
    EXPECT_FALSE(fs::exists(s.save_folder.path() / kFileName));
  }
}

// A full disk during a save is answered with the system's text, the earlier file stays whole,
// and the game loop goes on ticking.
TEST(SaveGameTest, AFullDiskIsAnsweredAndTheLoopGoesOn) {
  testing_support::ScratchDir folder("full-disk");
  // The earlier file has the very name the new save will get, so a save that wrote straight to
  // that name would destroy it.
  testing_support::write_text(folder.path() / kFileName, "earlier save");
  // Declared before the loop, which is handed its address, so it outlives the loop.
  testing_support::FailingFileSystem full_disk(3, ENOSPC);  // the first write
  testing_support::StderrCapture log;
  boost::asio::io_context writer_ioc;
  auto queue = std::make_shared<network::GameCommandQueue>();
  auto outgoing = std::make_shared<testing_support::RecordingQueue<ServerMessage>>();
  // Compared with the loop's tick counter at the end: if they are equal, every counted tick ran
  // the pipeline, including those during and after the failed save.
  std::uint64_t pipeline_runs = 0;
  GameLoop loop(world::GameWorld(registry::Registry{}, world::Events{}), queue,
                [&](world::GameWorld&, network::ConnectionManager&, std::uint64_t) {
                  ++pipeline_runs;
                  return std::optional<systems::ClosedWindow>();
                },
                {}, testing_support::saves_in(folder.path(), &full_disk, fixed_clock));
  loop.connections().register_connection(7, outgoing);
  boost::asio::co_spawn(
      writer_ioc,
      [&]() -> boost::asio::awaitable<void> {
        co_await queue->send(network::GameCommands::Message{client::SaveGame{}, 7});
      },
      boost::asio::detached);
  // Returns once the request is in the queue, so it is there before the first tick.
  writer_ioc.run();
  // The file is written off the loop: the ticks go on until the answer comes.
  run_ticks_until(loop, [&] { return outgoing->size() > 0; });
  EXPECT_EQ(pipeline_runs, loop.tick_counter());
  EXPECT_GE(loop.tick_counter(), 2u);
  // An ASSERT, because front() below must not be called on an empty list.
  ASSERT_EQ(outgoing->size(), 1u);
  const ServerMessage reply = outgoing->messages().front();
  EXPECT_EQ(reply, ServerMessage(server_msg::Error{"Save failed: No space left on device (os error 28)"}));
  EXPECT_EQ(file_text(folder.path() / kFileName), "earlier save");
  // The file cut off by the full disk was removed and only the earlier save is left.
  EXPECT_EQ(folder.names(), std::vector<std::string>{kFileName});
  EXPECT_FALSE(log.contains("[save]"));
}


// While its save is written the requester's later requests wait, so its replies keep their
// order; other connections are served meanwhile.
TEST(SaveGameTest, TheRequestersLaterRequestsWaitForItsSave) {
  testing_support::ScratchDir folder("save-order");
  // Holds the save's file work until open() is called, so the test decides how long the save takes
  // instead of relying on timing.
  testing_support::GatedFileSystem gated;
  auto queue = std::make_shared<network::GameCommandQueue>();
  std::map<std::uint64_t, std::shared_ptr<testing_support::RecordingQueue<ServerMessage>>> out;
  GameLoop loop(world::GameWorld(registry::Registry{}, world::Events{}), queue, {}, {},
                testing_support::saves_in(folder.path(), &gated, fixed_clock));
  // Declared after the loop, so it is destroyed first: a write still held at the gate is let go
  // before the loop is torn down, even when the test ends early.
  const testing_support::GateOpenedOnExit open_on_exit(gated);
  for (const std::uint64_t conn : {7, 8}) {
    out[conn] = std::make_shared<testing_support::RecordingQueue<ServerMessage>>();
    loop.connections().register_connection(conn, out[conn]);
  }
  // Connection 8's Ping is queued last, behind both requests of connection 7. Its Pong arriving
  // while the gate is shut shows that only the saving connection is held back.
  queue_from(*queue, {{client::SaveGame{}, 7}, {client::Ping{}, 7}, {client::Ping{}, 8}});
  testing_support::StderrCapture log;
  loop.run_tick();
  loop.run_tick();
  EXPECT_EQ(out[8]->messages(), std::vector<ServerMessage>{server_msg::Pong{}});
  EXPECT_TRUE(out[7]->messages().empty());
  EXPECT_EQ(queue->size(), 1u);  // the Ping of the requester, waiting

  gated.open();
  // Waits for two replies and not one, since the held Ping is answered only after the save's own
  // reply.
  run_ticks_until(loop, [&] { return out[7]->size() >= 2; });
  EXPECT_EQ(out[7]->messages(), (std::vector<ServerMessage>{server_msg::SaveComplete{}, server_msg::Pong{}}));
  EXPECT_EQ(folder.names(), std::vector<std::string>{kFileName});
}

}  // namespace save_commands_test
}  // namespace ormela::server::commands
