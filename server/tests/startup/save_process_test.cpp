// Saves of the built server as a process: spaced-out saves, the folder's trimming, leftovers of a
// crash, the save of an orderly stop and a load that runs out of memory. Each test runs its own
// link to the executable, so its save folder (beside the executable) is the test's own. Where the
// system allows it the test and its server share a network of their own, so the server's fixed
// port is always free; elsewhere a test is skipped when that port is taken.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/private_network.hpp"
#include "../support/scratch_dir.hpp"
#include "../support/ws_client.hpp"
#include "startup/server_app.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::server {
namespace save_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Clock;
using testing_support::file_text;
using testing_support::ScratchDir;
using testing_support::server_bytes;
using testing_support::unit_frame;
using testing_support::WsClient;
using testing_support::write_text;

// Generous: the sanitizer build starts slowly on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kStopTimeout = 60s;
constexpr int kSavesAtOnce = 30;
constexpr std::string_view kListeningLine = "Server listening on ";
constexpr std::string_view kSavedPrefix = "[save] World saved to ";

// The server program linked into a folder of the test's own, with its save folder beside it.
class ServerCopy {
 public:
  explicit ServerCopy(const fs::path& dir) : binary_(dir / "bin" / "ormela-server") {
    fs::create_directories(binary_.parent_path());
    std::error_code error;
    fs::create_hard_link(ORMELA_SERVER_BINARY, binary_, error);
    if (error) fs::copy_file(ORMELA_SERVER_BINARY, binary_);
  }
  const fs::path& binary() const { return binary_; }
  fs::path save_folder() const { return binary_.parent_path() / "save"; }
  // The names in the save folder, sorted; none when it does not exist.
  std::vector<std::string> saves() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(save_folder(), error); !error && it != fs::directory_iterator(); it.increment(error)) {
      names.push_back(it->path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path binary_;
};

// One run of the server with its standard error in a file.
class ServerRun {
 public:
  ServerRun(const ServerCopy& copy, const fs::path& log, std::vector<std::string> extra = {}) : log_(log) {
    std::vector<std::string> args = testing_support::server_args(copy.binary().string());
    args.insert(args.end(), extra.begin(), extra.end());
    child_ = std::make_unique<ChildProcess>(args, log);
  }
  std::string log() const { return file_text(log_); }
  // Whether it came up listening in time.
  bool wait_listening() {
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline && child_->running()) {
      if (log().find(kListeningLine) != std::string::npos) return true;
      std::this_thread::sleep_for(testing_support::kPollInterval);
    }
    return log().find(kListeningLine) != std::string::npos;
  }
  // SIGTERM, then the exit status once it has ended (none when it did not end in time).
  std::optional<int> terminate() {
    const std::optional<int> status = child_->terminate_and_wait(Clock::now() + kStopTimeout);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
  }

 private:
  fs::path log_;
  std::unique_ptr<ChildProcess> child_;
};

class SaveProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!network_.active() && !testing_support::port_is_free(kServerPort)) {
      GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
    }
  }

  fs::path log_path(const std::string& name) const { return dir_.path() / (name + ".log"); }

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
  ServerRun server(copy_, log_path("server"));
  ASSERT_TRUE(server.wait_listening()) << server.log();
  WsClient client(kServerPort);
  const auto start = Clock::now();
  for (int i = 0; i < kSavesAtOnce; ++i) client.send_binary(unit_frame("SaveGame"));
  EXPECT_LT(Clock::now() - start, 1s);
  const std::vector<std::uint8_t> complete = server_bytes(server_msg::SaveComplete{});
  for (int i = 0; i < kSavesAtOnce; ++i) {
    ASSERT_EQ(testing_support::read_reply(client), complete) << "reply " << i;
  }
  const std::vector<std::string> files = copy_.saves();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(commands::is_save_file_name(files[0])) << files[0];
  EXPECT_EQ(server.terminate(), 0);
}

// The folder already holds 20 saves, a leftover of a crash and a file of the operator's: start-up
// removes the leftover, and the next save the oldest save, nothing else.
TEST_F(SaveProcessTest, StartUpRemovesLeftoversAndA21stSaveRemovesTheOldest) {
  fs::create_directories(copy_.save_folder());
  std::vector<std::string> older;
  for (int second = 0; second < 20; ++second) {
    const std::string name = "world-2020-01-01_00-00-" + std::string(second < 10 ? "0" : "") +
                             std::to_string(second) + ".json";
    write_text(copy_.save_folder() / name, "{}");
    older.push_back(name);
  }
  const std::string leftover = ".world-2020-01-01_00-00-05.json.4242.tmp";
  write_text(copy_.save_folder() / leftover, "cut off");
  write_text(copy_.save_folder() / "notes.txt", "mine");

  ServerRun server(copy_, log_path("server"));
  ASSERT_TRUE(server.wait_listening()) << server.log();
  EXPECT_FALSE(fs::exists(copy_.save_folder() / leftover));
  WsClient client(kServerPort);
  client.send_binary(unit_frame("SaveGame"));
  ASSERT_EQ(testing_support::read_reply(client), server_bytes(server_msg::SaveComplete{})) << server.log();

  // The answer comes once the folder has been trimmed: the oldest save is gone, the other 19 and
  // the operator's file are there with the new save.
  std::vector<std::string> names = copy_.saves();
  EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), older.front()), 0);
  for (auto it = older.begin() + 1; it != older.end(); ++it) EXPECT_EQ(std::count(names.begin(), names.end(), *it), 1);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) { return n == "notes.txt" || n.starts_with("world-2020-"); }),
              names.end());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(commands::is_save_file_name(names[0])) << names[0];
  EXPECT_EQ(server.terminate(), 0);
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
    ServerRun server(copy_, log_path("first"), {"--load", start.string()});
    ASSERT_TRUE(server.wait_listening()) << server.log();
    EXPECT_EQ(server.terminate(), 0);
    const std::string log = server.log();
    first_save = saved_path(log);
    ASSERT_FALSE(first_save.empty()) << log;
    EXPECT_LT(log.find(kSavedPrefix), log.find(kShuttingDownLine)) << log;
    EXPECT_EQ(log.substr(log.size() - kShuttingDownLine.size() - 1), std::string(kShuttingDownLine) + "\n") << log;
  }
  EXPECT_EQ(entities_of(first_save), original);

  // A second second, so the second stop's save has a name of its own.
  std::this_thread::sleep_for(1100ms);
  ServerRun again(copy_, log_path("again"), {"--load", first_save});
  ASSERT_TRUE(again.wait_listening()) << again.log();
  EXPECT_NE(again.log().find("Loaded save file: " + first_save), std::string::npos);
  EXPECT_EQ(again.terminate(), 0);
  const std::string second_save = saved_path(again.log());
  ASSERT_FALSE(second_save.empty()) << again.log();
  EXPECT_NE(second_save, first_save);
  EXPECT_EQ(entities_of(second_save), original);
}

// An orderly stop whose save cannot be written says why and ends with status 1.
TEST_F(SaveProcessTest, AStopWhoseSaveFailsEndsWithStatusOne) {
  write_text(copy_.save_folder(), "a file where the folder should be");
  ServerRun server(copy_, log_path("server"));
  ASSERT_TRUE(server.wait_listening()) << server.log();
  EXPECT_EQ(server.terminate(), 1);
  const std::string log = server.log();
  EXPECT_NE(log.find(std::string(kStopSaveFailedPrefix) + "Not a directory (os error 20)\n" +
                     std::string(kShuttingDownLine) + "\n"),
            std::string::npos)
      << log;
}

// Many small records need far more memory than their text: under a memory limit the load ends
// with its own failure line and the start-up failure status. An address sanitizer reserves more
// address space than any such limit and ends the process itself on a failed allocation, so a
// sanitized build cannot show this.
TEST_F(SaveProcessTest, ALoadThatRunsOutOfMemoryEndsWithItsFailureLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation";
#else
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
  const fs::path err = log_path("server");
  const std::string command = "ulimit -v " + std::string(kMemoryLimitKiB) + " && exec timeout 120 " +
                              copy_.binary().string() + " --data-dir '" + ORMELA_SOURCE_DIR + "/data' --load '" +
                              save.string() + "' 2> '" + err.string() + "' > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 101) << file_text(err);
  const std::string log = file_text(err);
  const std::string line = "Failed to load save file '" + save.string() + "': out of memory\n";
  ASSERT_GE(log.size(), line.size()) << log;
  EXPECT_EQ(log.substr(log.size() - line.size()), line) << log;
#endif
}

}  // namespace save_process_test
}  // namespace ormela::server
