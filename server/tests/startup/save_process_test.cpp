// Saves of the built server as a process: spaced-out saves, the folder's trimming, leftovers of a
// crash, the save of an orderly stop and a load that runs out of memory. Each test runs its own
// link to the executable, so its save folder (beside the executable) is the test's own. Where the
// system allows it the test and its server share a network of their own, so the server's fixed
// port is always free; elsewhere a test is skipped when that port is taken.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/private_network.hpp"
#include "../support/process_status.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/server_process.hpp"
#include "../support/slow_disk.hpp"
#include "../support/ws_client.hpp"
#include "startup/server_app.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::server {
namespace save_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Clock;
using testing_support::file_text;
using testing_support::limit_address_space;
using testing_support::ScratchDir;
using testing_support::ServerCopy;
using testing_support::ServerProcess;
using testing_support::client_frame;
using testing_support::server_bytes;
using testing_support::slow_disk_environment;
using testing_support::unit_frame;
using testing_support::WsClient;
using testing_support::write_text;

constexpr int kSavesAtOnce = 30;
constexpr std::string_view kSavedPrefix = "[save] World saved to ";

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SaveProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!network_.active() && !testing_support::port_is_free(kServerPort)) {
      GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
    }
  }

  // A run of this test's server program, with `extra` arguments after those of the content.
  std::unique_ptr<ServerProcess> run_server(const std::string& name, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = testing_support::server_args(copy_.binary().string());
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ServerProcess>(args, dir_.path() / (name + ".out"));
  }
  std::vector<std::string> saves() const { return names_in(copy_.save_folder()); }

  testing_support::PrivateNetwork network_;
  ScratchDir dir_{"save-process"};
  ServerCopy copy_{dir_.path()};
};

// The path that the log's "[save] World saved to" line names; empty when there is none.
std::string saved_path(const std::string& log) {
  const std::size_t at = log.find(kSavedPrefix);
  if (at == std::string::npos) return "";
  const std::size_t from = at + kSavedPrefix.size();
  return log.substr(from, log.find(" (", from) - from);
}

TEST_F(SaveProcessTest, ThirtySavesInOneSecondWriteOneFileAndAreAllAnswered) {
  const std::unique_ptr<ServerProcess> server_run = run_server("server");
  ServerProcess& server = *server_run;
  ASSERT_TRUE(server.wait_listening()) << server.log();
  WsClient client(kServerPort);
  const auto start = Clock::now();
  for (int i = 0; i < kSavesAtOnce; ++i) client.send_binary(unit_frame("SaveGame"));
  EXPECT_LT(Clock::now() - start, 1s);
  const std::vector<std::uint8_t> complete = server_bytes(server_msg::SaveComplete{});
  for (int i = 0; i < kSavesAtOnce; ++i) {
    ASSERT_EQ(testing_support::read_reply(client), complete) << "reply " << i;
  }
  const std::vector<std::string> files = saves();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(commands::is_save_file_name(files[0])) << files[0];
  EXPECT_EQ(server.terminate(), 0);
}

// The folder already holds 20 saves, named after the server's clock (as a clock that runs behind
// leaves them), a leftover of a crash and a file of the operator's: start-up removes the leftover,
// and the next save the save written longest ago, nothing else; the new save stays.
TEST_F(SaveProcessTest, StartUpRemovesLeftoversAndA21stSaveRemovesTheOneWrittenLongestAgo) {
  fs::create_directories(copy_.save_folder());
  std::vector<std::string> older;
  const auto now = fs::file_time_type::clock::now();
  for (int second = 0; second < 20; ++second) {
    const std::string name = "world-2099-01-01_00-00-" + std::string(second < 10 ? "0" : "") +
                             std::to_string(second) + ".json";
    write_text(copy_.save_folder() / name, "{}");
    // The later the name, the longer ago it was written: neither the first nor the last name is
    // the one written longest ago.
    fs::last_write_time(copy_.save_folder() / name, now - std::chrono::hours(1 + (second + 7) % 20));
    older.push_back(name);
  }
  const std::string longest_ago = older[12];
  const std::string leftover = ".world-2099-01-01_00-00-05.json.4242.tmp";
  write_text(copy_.save_folder() / leftover, "cut off");
  write_text(copy_.save_folder() / "notes.txt", "mine");

  const std::unique_ptr<ServerProcess> server_run = run_server("server");
  ServerProcess& server = *server_run;
  ASSERT_TRUE(server.wait_listening()) << server.log();
  EXPECT_FALSE(fs::exists(copy_.save_folder() / leftover));
  WsClient client(kServerPort);
  client.send_binary(unit_frame("SaveGame"));
  ASSERT_EQ(testing_support::read_reply(client), server_bytes(server_msg::SaveComplete{})) << server.log();

  // The answer comes once the folder has been trimmed: the save written longest ago is gone, the
  // other 19 and the operator's file are there with the new save.
  std::vector<std::string> names = saves();
  EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
  for (const std::string& name : older) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), name == longest_ago ? 0 : 1) << name;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) { return n == "notes.txt" || n.starts_with("world-2099-"); }),
              names.end());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(commands::is_save_file_name(names[0])) << names[0];
  EXPECT_EQ(server.terminate(), 0);
}

// Whether the log ends with the stop save's failure line and the shutting-down line.
bool ends_with_stop_save_failure(const std::string& log) {
  return std::regex_search(log, std::regex("\\[server\\] Save on shutdown failed: [^\\n]+\\n\\[server\\] "
                                           "Shutting down\\n$"));
}

// The folder holds 19 save-named files dated far ahead (a clock that ran ahead wrote them): three
// saves 10 s apart trim the folder to its 20 files by removing those, and keep all three.
TEST_F(SaveProcessTest, FilesDatedAheadGoBeforeRealSavesWhenTheFolderIsTrimmed) {
  constexpr int kAhead = 19;
  constexpr int kSaves = 3;
  constexpr auto kYearsAhead = std::chrono::hours(24 * 365 * 74);
  fs::create_directories(copy_.save_folder());
  const auto ahead = fs::file_time_type::clock::now() + kYearsAhead;
  for (int second = 0; second < kAhead; ++second) {
    const std::string name = "world-2099-01-01_00-00-" + std::string(second < 10 ? "0" : "") +
                             std::to_string(second) + ".json";
    write_text(copy_.save_folder() / name, "{}");
    fs::last_write_time(copy_.save_folder() / name, ahead);
  }
  const std::unique_ptr<ServerProcess> server_run = run_server("server");
  ServerProcess& server = *server_run;
  ASSERT_TRUE(server.wait_listening()) << server.log();
  WsClient client(kServerPort);
  std::vector<std::string> written;
  std::size_t log_read = 0;  // the log up to the last save's line
  for (int save = 0; save < kSaves; ++save) {
    if (save > 0) std::this_thread::sleep_for(commands::kMinSaveInterval + 500ms);
    client.send_binary(unit_frame("SaveGame"));
    ASSERT_EQ(testing_support::read_reply(client), server_bytes(server_msg::SaveComplete{})) << server.log();
    const std::optional<ServerProcess::LogLine> saved = server.wait_for_log_line(kSavedPrefix, log_read);
    ASSERT_TRUE(saved) << server.log();
    written.push_back(fs::path(saved_path(saved->text)).filename());
    log_read = saved->end;
  }
  const std::vector<std::string> names = saves();
  EXPECT_EQ(names.size(), commands::kSavesKept);
  for (const std::string& name : written) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  EXPECT_EQ(server.terminate(), 0);
}

// A client that asks for a save and then sends 5,000 Pings while the disk takes 8 s for each
// flush: its later requests wait for its file, but only its own, so a bystander's Ping and a
// newcomer's Connect are answered at once, and the saver's replies come in their order.
TEST_F(SaveProcessTest, ASaversWaitingRequestsHoldUpNobodyElseOnASlowDisk) {
  constexpr int kPings = 5000;
  constexpr auto kFsyncDelay = 8000ms;
  constexpr auto kAnswerBound = 2s;
  constexpr int kSaverReadTimeoutMs = 60000;  // the file takes two flushes
  fs::create_directories(copy_.save_folder());  // the folder's own flush is not part of this
  std::vector<std::string> args = slow_disk_environment(kFsyncDelay);
  for (std::string& arg : testing_support::server_args(copy_.binary().string())) args.push_back(std::move(arg));
  ServerProcess server(args, dir_.path() / "server.out");
  ASSERT_TRUE(server.wait_listening()) << server.log();

  WsClient bystander(kServerPort);
  bystander.send_binary(client_frame("Connect", {"bea"}));
  ASSERT_EQ(testing_support::read_reply(bystander), server_bytes(server_msg::Welcome{"bea"}));
  WsClient saver(kServerPort, kSaverReadTimeoutMs);
  saver.send_binary(unit_frame("SaveGame"));
  for (int i = 0; i < kPings; ++i) saver.send_binary(unit_frame("Ping"));
  // The save is being written: the saver's Pings wait for it.
  ASSERT_TRUE(server.wait_for_log("[conn 1] SaveGame")) << server.log();
  std::this_thread::sleep_for(1s);

  auto start = Clock::now();
  bystander.send_binary(unit_frame("Ping"));
  EXPECT_EQ(testing_support::read_reply(bystander), server_bytes(server_msg::Pong{}));
  EXPECT_LT(Clock::now() - start, kAnswerBound);
  start = Clock::now();
  WsClient newcomer(kServerPort);
  newcomer.send_binary(client_frame("Connect", {"cy"}));
  EXPECT_EQ(testing_support::read_reply(newcomer), server_bytes(server_msg::Welcome{"cy"}));
  EXPECT_LT(Clock::now() - start, kAnswerBound);
  EXPECT_EQ(server.log().find(kSavedPrefix), std::string::npos) << "the save was no longer under way";

  ASSERT_EQ(testing_support::read_reply(saver), server_bytes(server_msg::SaveComplete{})) << server.log();
  const std::vector<std::uint8_t> pong = server_bytes(server_msg::Pong{});
  for (int i = 0; i < kPings; ++i) ASSERT_EQ(testing_support::read_reply(saver), pong) << "reply " << i;
}

// Under an address-space limit a little above what an idle server maps, with the allocator's
// shipped settings, a Connect, a SaveGame and the stop each end in an answer or a failure line,
// never a signal: the requests are answered (an Error when memory ran out), and the stop ends
// with status 0, or 1 after "[server] Save on shutdown failed: ...".
TEST_F(SaveProcessTest, UnderAnAddressSpaceLimitNoRequestNorTheStopEndsInASignal) {
  const std::optional<std::string> plain = testing_support::plain_server_binary();
  if (!plain) GTEST_SKIP() << testing_support::no_plain_server_reason();
  const ServerCopy plain_copy(dir_.path() / "plain", *plain);
  constexpr std::uint64_t kMiB = 1ull << 20;
  constexpr std::uint64_t kLeastRoom = 4 * kMiB;
  constexpr std::uint64_t kMostRoom = 44 * kMiB;
  constexpr std::uint64_t kRoomStep = 4 * kMiB;
  const std::vector<std::uint8_t> welcome = server_bytes(server_msg::Welcome{"ada"});
  const std::vector<std::uint8_t> saved = server_bytes(server_msg::SaveComplete{});
  const auto is_error = [](const std::vector<std::uint8_t>& reply, std::string_view text) {
    return std::string(reply.begin(), reply.end()).find(text) != std::string::npos &&
           std::string(reply.begin(), reply.end()).find("Error") != std::string::npos;
  };
  for (std::uint64_t room = kLeastRoom; room <= kMostRoom; room += kRoomStep) {
    SCOPED_TRACE("room above an idle server: " + std::to_string(room / kMiB) + " MiB");
    fs::remove_all(plain_copy.save_folder());
    std::vector<std::string> args{"/usr/bin/env", "-u", "MALLOC_CONF"};
    for (std::string& arg : testing_support::server_args(plain_copy.binary().string())) args.push_back(std::move(arg));
    ServerProcess server(args, dir_.path() / "server.out");
    ASSERT_TRUE(server.wait_listening()) << server.log();
    {
      // Idle, but up: its threads start once it listens, and a first client has come and gone.
      WsClient first(kServerPort);
      first.send_binary(unit_frame("Ping"));
      ASSERT_EQ(testing_support::read_reply(first), server_bytes(server_msg::Pong{}));
    }
    ASSERT_TRUE(limit_address_space(server.child().pid(), room));

    try {
      WsClient client(kServerPort);
      client.send_binary(client_frame("Connect", {"ada"}));
      const std::vector<std::uint8_t> connected = testing_support::read_reply(client);
      EXPECT_TRUE(connected == welcome || is_error(connected, "")) << server.log();
      client.send_binary(unit_frame("SaveGame"));
      const std::vector<std::uint8_t> save = testing_support::read_reply(client);
      EXPECT_TRUE(save == saved || is_error(save, "Save failed: ")) << server.log();
    } catch (const std::exception& e) {
      // The connection broke off (a server that died drops it): how the server ended tells why.
      ADD_FAILURE() << "no answer: " << e.what();
    }
    const std::optional<int> status = server.terminate();
    const std::string log = server.final_log();
    ASSERT_TRUE(status.has_value()) << "ended by a signal\n" << log;
    if (*status == kStopSaveFailedStatus) {
      EXPECT_TRUE(ends_with_stop_save_failure(log)) << log;
    } else {
      EXPECT_EQ(*status, 0) << log;
    }
  }
}

// The saved entities in id order, for comparing two saves.
std::vector<world::persistence::SavedEntity> entities_of(const std::string& path) {
  world::persistence::SnapshotRead read = world::persistence::read_snapshot(file_text(path));
  EXPECT_TRUE(read.snapshot) << read.error;
  if (!read.snapshot) return {};
  std::vector<world::persistence::SavedEntity> entities = std::move(read.snapshot->entities);
  std::sort(entities.begin(), entities.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return entities;
}

// A world of things that stay as they are while it runs.
constexpr std::string_view kStillWorld =
    R"({"version":1,"current_tick":40,"maps":[{"id":"map_a","grid":[["Grass","Grass"],["Grass","Sand"]],)"
    R"("width":2,"height":2,"display_name":"A","owner_id":null}],"portals":[],"entities":[)"
    R"({"id":"rock-1","position":{"x":0,"y":0,"area":"map_a"},"blocking":true,"entity_type":"Rock"},)"
    R"({"id":"log-1","position":{"x":1,"y":0,"area":"map_a"},"item_stack":{"count":3,"max":10},"haulable":true},)"
    R"({"id":"named","name":{"full":"Ada Stone","first":"Ada","last":"Stone"}}]})";

TEST_F(SaveProcessTest, SigtermSavesTheWorldAndALoadBringsItBack) {
  const fs::path start = dir_.path() / "start.json";
  write_text(start, kStillWorld);
  const std::vector<world::persistence::SavedEntity> original = entities_of(start.string());
  ASSERT_EQ(original.size(), 3u);

  std::string first_save;
  {
    const std::unique_ptr<ServerProcess> server_run = run_server("first", {"--load", start.string()});
    ServerProcess& server = *server_run;
    ASSERT_TRUE(server.wait_listening()) << server.log();
    EXPECT_EQ(server.terminate(), 0);
    const std::string log = server.final_log();
    first_save = saved_path(log);
    ASSERT_FALSE(first_save.empty()) << log;
    EXPECT_LT(log.find(kSavedPrefix), log.find(kShuttingDownLine)) << log;
    EXPECT_EQ(log.substr(log.size() - kShuttingDownLine.size() - 1), std::string(kShuttingDownLine) + "\n") << log;
  }
  EXPECT_EQ(entities_of(first_save), original);

  // A second second, so the second stop's save has a name of its own.
  std::this_thread::sleep_for(1100ms);
  const std::unique_ptr<ServerProcess> again_run = run_server("again", {"--load", first_save});
  ServerProcess& again = *again_run;
  ASSERT_TRUE(again.wait_listening()) << again.log();
  EXPECT_TRUE(again.wait_for_log("Loaded save file: " + first_save + "\n")) << again.log();
  EXPECT_EQ(again.terminate(), 0);
  const std::string second_save = saved_path(again.final_log());
  ASSERT_FALSE(second_save.empty()) << again.log();
  EXPECT_NE(second_save, first_save);
  EXPECT_EQ(entities_of(second_save), original);
}

// An orderly stop whose save cannot be written says why and ends with status 1.
TEST_F(SaveProcessTest, AStopWhoseSaveFailsEndsWithStatusOne) {
  write_text(copy_.save_folder(), "a file where the folder should be");
  const std::unique_ptr<ServerProcess> server_run = run_server("server");
  ServerProcess& server = *server_run;
  ASSERT_TRUE(server.wait_listening()) << server.log();
  EXPECT_EQ(server.terminate(), 1);
  const std::string log = server.final_log();
  EXPECT_NE(log.find(std::string(kStopSaveFailedPrefix) + "Not a directory (os error 20)\n" +
                     std::string(kShuttingDownLine) + "\n"),
            std::string::npos)
      << log;
}

// A SIGTERM sent the moment the server says it listens is an orderly stop like any other: the
// world is saved and the status is 0 (the signals are handled from before that line).
TEST_F(SaveProcessTest, ASigtermAsSoonAsTheServerListensSavesAndEndsWithStatusZero) {
  const std::unique_ptr<ServerProcess> server_run = run_server("server");
  ServerProcess& server = *server_run;
  ASSERT_TRUE(server.wait_for_log(testing_support::kListeningLine, testing_support::kServerStartTimeout,
                                  std::chrono::milliseconds(1)))
      << server.log();
  EXPECT_EQ(server.terminate(), 0);
  const std::string log = server.final_log();
  EXPECT_FALSE(saved_path(log).empty()) << log;
  EXPECT_EQ(saves().size(), 1u);
  EXPECT_EQ(log.substr(log.size() - std::min(log.size(), kShuttingDownLine.size() + 1)),
            std::string(kShuttingDownLine) + "\n")
      << log;
}

// An orderly stop whose save does not fit in memory (when the signal comes the process may map
// only a little more than it holds, and the text needs far more) says why and ends with status 1,
// after its shutting-down line: never the fatal status or an abort. The allocator is told to give
// freed memory back at once, so the memory the load freed is not kept mapped for the save; the
// little room left serves the small allocations of the other threads. Run against an unsanitized
// program only (see the load's test below).
TEST_F(SaveProcessTest, AStopWhoseSaveRunsOutOfMemoryEndsWithStatusOne) {
  const std::optional<std::string> plain = testing_support::plain_server_binary();
  if (!plain) GTEST_SKIP() << testing_support::no_plain_server_reason();
  const ServerCopy plain_copy(dir_.path() / "plain", *plain);
  // 64 MB of names, in pieces of 2048 records: the text needs far more than the room left.
  constexpr int kEntities = 2000;
  constexpr std::uint64_t kRoomLeft = 16ull << 20;
  constexpr std::string_view kGiveFreedMemoryBack = "MALLOC_CONF=retain:false,dirty_decay_ms:0,muzzy_decay_ms:0";
  constexpr std::size_t kNameBytes = 32 * 1024;
  const fs::path save = dir_.path() / "named.json";
  {
    const std::string name(kNameBytes, 'n');
    std::ofstream out(save, std::ios::binary);
    out << R"({"version":1,"current_tick":0,"maps":[],"portals":[],"entities":[)";
    for (int i = 0; i < kEntities; ++i) {
      out << (i == 0 ? "" : ",") << R"({"id":"e)" << i << R"(","name":{"full":")" << name
          << R"(","first":"","last":""}})";
    }
    out << "]}";
  }
  std::vector<std::string> args{"/usr/bin/env", std::string(kGiveFreedMemoryBack)};
  for (std::string& arg : testing_support::server_args(plain_copy.binary().string())) args.push_back(std::move(arg));
  args.insert(args.end(), {"--load", save.string()});
  ServerProcess server(args, dir_.path() / "server.out");
  ASSERT_TRUE(server.wait_listening()) << server.log();
  {
    // Up: its threads start once it listens, and a request is answered once they all have.
    WsClient first(kServerPort);
    first.send_binary(unit_frame("Ping"));
    ASSERT_EQ(testing_support::read_reply(first), server_bytes(server_msg::Pong{}));
  }
  ASSERT_TRUE(limit_address_space(server.child().pid(), kRoomLeft));
  EXPECT_EQ(server.terminate(), kStopSaveFailedStatus);
  const std::string log = server.final_log();
  EXPECT_TRUE(ends_with_stop_save_failure(log)) << log;
  EXPECT_TRUE(names_in(plain_copy.save_folder()).empty());
}

// Many small records need far more memory than their text: under a memory limit the load ends
// with its own failure line and the start-up failure status. An address sanitizer reserves more
// address space than any such limit and ends the process itself on a failed allocation, so a
// sanitized build cannot show this.
TEST_F(SaveProcessTest, ALoadThatRunsOutOfMemoryEndsWithItsFailureLine) {
  const std::optional<std::string> plain = testing_support::plain_server_binary();
  if (!plain) GTEST_SKIP() << testing_support::no_plain_server_reason();
  const ServerCopy plain_copy(dir_.path() / "plain", *plain);
  constexpr int kRecords = 1'700'000;
  // 256 MiB of address space: the server starts in it, but the records do not fit (at 768 MiB they
  // did once loads re-created entities in bulk, and the run went on instead of failing).
  constexpr std::string_view kMemoryLimitKiB = "262144";
  const fs::path save = dir_.path() / "many.json";
  {
    std::ofstream out(save, std::ios::binary);
    out << R"({"version":1,"maps":[],"portals":[],"entities":[)";
    for (int i = 0; i < kRecords; ++i) out << (i == 0 ? "" : ",") << R"({"id":"e)" << i << R"("})";
    out << "]}";
  }
  const fs::path err = dir_.path() / "server.log";
  const std::string command = "ulimit -v " + std::string(kMemoryLimitKiB) + " && exec timeout 120 " +
                              plain_copy.binary().string() + " --data-dir '" + ORMELA_SOURCE_DIR + "/data' --load '" +
                              save.string() + "' 2> '" + err.string() + "' > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 101) << file_text(err);
  const std::string log = file_text(err);
  const std::string line = "Failed to load save file '" + save.string() + "': out of memory\n";
  ASSERT_GE(log.size(), line.size()) << log;
  EXPECT_EQ(log.substr(log.size() - line.size()), line) << log;
}

}  // namespace save_process_test
}  // namespace ormela::server
