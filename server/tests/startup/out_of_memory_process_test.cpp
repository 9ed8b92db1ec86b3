// The built server as a process when memory runs out: limited in address space while its world
// grows, and started under an address-space limit. Neither ever ends in a signal: a tick that runs
// out of memory stops the server in order, with its save, and a start that finds no memory fails
// with its reason. Run against an unsanitized program only (the address sanitizer reserves more
// address space than any such limit; see server_process.hpp).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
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
#include "../support/ws_client.hpp"
#include "game_loop.hpp"
#include "startup/server_app.hpp"
#include "utils/fatal_error.hpp"

namespace ormela::server {
namespace out_of_memory_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Clock;
using testing_support::limit_address_space;
using testing_support::ScratchDir;
using testing_support::ServerCopy;
using testing_support::ServerProcess;
using testing_support::server_bytes;
using testing_support::spawn_faction_frame;
using testing_support::unit_frame;
using testing_support::WsClient;

constexpr std::uint64_t kMiB = 1ull << 20;

// Whether a line of the log is exactly `line`.
bool has_line(const std::string& log, std::string_view line) {
  const std::string whole = "\n" + std::string(line) + "\n";
  return ("\n" + log).find(whole) != std::string::npos;
}

// The log of a process that ended by itself, with its status: an orderly stop's end (its save
// written or its failure line, then the shutting-down line), or a failure with the fatal status.
// Never the runtime's own words for a failure nobody handled.
void expect_ended_in_words(const std::string& log) {
  EXPECT_FALSE(has_line(log, "std::bad_alloc")) << log;
  EXPECT_EQ(log.find("terminate called"), std::string::npos) << log;
}

// How many lines of `log` hold `text`.
int count_of(const std::string& log, std::string_view text) {
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// The faction requests handled so far: spawned, or failed for want of memory.
int handled_spawns(const std::string& log) {
  return count_of(log, "[game] DebugSpawnFaction ") + count_of(log, "[game] Command failed: ");
}

class OutOfMemoryProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = testing_support::plain_server_binary();
    if (!plain_) GTEST_SKIP() << testing_support::no_plain_server_reason();
    copy_ = std::make_unique<ServerCopy>(dir_.path() / "plain", *plain_);
  }

  std::optional<std::string> plain_;
  ScratchDir dir_{"out-of-memory-process"};
  std::unique_ptr<ServerCopy> copy_;
};

// How a run under a limit set during play ended.
struct PlayOutcome {
  bool out_of_memory_in_tick = false;
  bool saved = false;
  int status = 0;
  std::string save_failure;  // the stop save's failure line, if it failed
};

constexpr std::uint32_t kColonistsPerFaction = 18;
constexpr int kReadTimeoutMs = 5000;

// Sends `count` requests for computer factions named from `first` on, then reads what comes (the
// areas, their changes) until the log shows `handled` faction requests handled in all, made or
// failed, or the server has stopped.
void spawn_factions(ServerProcess& server, WsClient& client, int first, int count, int handled) {
  try {
    for (int i = first; i < first + count; ++i) {
      client.send_binary(spawn_faction_frame("npc:oom" + std::to_string(i), kColonistsPerFaction));
    }
    while (server.child().running() && handled_spawns(server.log()) < handled) {
      if (!client.read()) break;
    }
  } catch (const std::exception&) {
    // A server that stopped drops the connection: how it ended tells the rest.
  }
}

// One run: a server grows by `factions_before` computer factions and saves them with `SaveGame`
// (none: no save), is then limited to what it maps and `room` more, and asked for `factions_after`
// more factions, whose islands and colonists the ticks then run. A run whose ticks never run out of
// memory is stopped by SIGTERM. Either way it must end as an orderly stop ends: status 0 with the
// world saved, or 1 with the save's failure line, then the shutting-down line; never by a signal
// or with the runtime's bare "std::bad_alloc".
PlayOutcome play_under_limit(const ServerCopy& copy, const fs::path& output, std::uint64_t room, int factions_before,
                             int factions_after) {
  // Ticks that run the grown world after its last answer, for a limit that the requests met only
  // in part.
  constexpr auto kPlayAfterAnswers = 3s;
  PlayOutcome outcome;
  fs::remove_all(copy.save_folder());
  std::vector<std::string> args{"/usr/bin/env", "-u", "MALLOC_CONF"};
  for (std::string& arg : testing_support::server_args(copy.binary().string())) args.push_back(std::move(arg));
  ServerProcess server(args, output);
  EXPECT_TRUE(server.wait_listening()) << server.log();
  WsClient client(kServerPort, kReadTimeoutMs);
  // Up: a request is answered once every thread is.
  client.send_binary(unit_frame("Ping"));
  EXPECT_EQ(testing_support::read_reply(client), server_bytes(server_msg::Pong{}));
  if (factions_before > 0) {
    spawn_factions(server, client, 0, factions_before, factions_before);
    client.send_binary(unit_frame("SaveGame"));
    EXPECT_TRUE(server.wait_for_log("[save] World saved to ")) << server.log();
  }
  const std::size_t saves_before = count_of(server.log(), "[save] World saved to ");
  EXPECT_TRUE(limit_address_space(server.child().pid(), room));
  spawn_factions(server, client, factions_before, factions_after, factions_before + factions_after);
  server.wait_for_log(kOutOfMemoryInTickPrefix, kPlayAfterAnswers);
  std::optional<int> status;
  if (server.log().find(kOutOfMemoryInTickPrefix) != std::string::npos) {
    status = server.exit_status();
  } else {
    status = server.terminate();
  }
  const std::string log = server.final_log();
  EXPECT_TRUE(status.has_value()) << "ended by a signal\n" << log;
  if (!status) return outcome;
  expect_ended_in_words(log);
  outcome.status = *status;
  outcome.out_of_memory_in_tick = log.find(kOutOfMemoryInTickPrefix) != std::string::npos;
  outcome.saved = static_cast<std::size_t>(count_of(log, "[save] World saved to ")) > saves_before;
  EXPECT_TRUE(log.ends_with(std::string(kShuttingDownLine) + "\n")) << log;
  if (*status == kStopSaveFailedStatus) {
    std::smatch failure;
    EXPECT_TRUE(std::regex_search(log, failure, std::regex("\\[server\\] Save on shutdown failed: ([^\\n]+)\\n")));
    if (!failure.empty()) outcome.save_failure = failure[1];
  } else {
    EXPECT_EQ(*status, 0) << log;
    EXPECT_TRUE(outcome.saved) << log;
  }
  if (outcome.out_of_memory_in_tick) {
    // The stop follows the line, and its save is tried.
    const std::size_t line = log.find(kOutOfMemoryInTickPrefix);
    const std::size_t tried =
        std::min(log.find("[save] World saved to ", line), log.find(std::string(kStopSaveFailedPrefix), line));
    EXPECT_NE(tried, std::string::npos) << log;
  }
  return outcome;
}

// Runs with 0 to 8 MiB of room above the server's size when the limit is set, and prints how they
// ended.
std::vector<PlayOutcome> play_with_rooms(const ServerCopy& copy, const fs::path& output, int factions_before,
                                         int factions_after, std::string_view title) {
  constexpr std::uint64_t kMostRoom = 8 * kMiB;
  constexpr std::uint64_t kRoomStep = 1 * kMiB;
  std::vector<PlayOutcome> outcomes;
  for (std::uint64_t room = 0; room <= kMostRoom; room += kRoomStep) {
    SCOPED_TRACE("room above the server's size: " + std::to_string(room / kMiB) + " MiB");
    outcomes.push_back(play_under_limit(copy, output, room, factions_before, factions_after));
  }
  int in_tick = 0;
  int saved = 0;
  for (const PlayOutcome& o : outcomes) {
    in_tick += o.out_of_memory_in_tick ? 1 : 0;
    saved += o.saved ? 1 : 0;
  }
  std::cout << "[" << title << "] runs " << outcomes.size() << ", out of memory in a tick " << in_tick
            << ", stop save written " << saved << ", stop save failed " << outcomes.size() - saved << "\n";
  for (const PlayOutcome& o : outcomes) {
    if (!o.save_failure.empty()) std::cout << "  stop save failed: " << o.save_failure << "\n";
  }
  return outcomes;
}

// A server that never saved, limited while idle and then asked for 40 factions of 18 colonists:
// every run stops in order, its save tried.
TEST_F(OutOfMemoryProcessTest, AServerLimitedDuringPlayStopsInOrderWhenATickRunsOutOfMemory) {
  testing_support::PrivateNetwork network;
  if (!network.active() && !testing_support::port_is_free(kServerPort)) {
    GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
  }
  constexpr int kFactions = 40;
  play_with_rooms(*copy_, dir_.path() / "server.out", 0, kFactions, "limited during play");
}

// A server that has saved a grown world is limited after the save, then grows by two more
// factions: every run stops in order. A stop save after a tick out of memory has only the memory
// the last save kept and what the failed tick let go, so it is written when the world grew little
// and fails with its line otherwise; the figures are printed.
TEST_F(OutOfMemoryProcessTest, AServerLimitedAfterASaveStopsInOrderWhenItsWorldGrows) {
  testing_support::PrivateNetwork network;
  if (!network.active() && !testing_support::port_is_free(kServerPort)) {
    GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
  }
  constexpr int kFactionsBefore = 40;
  constexpr int kFactionsAfter = 2;
  play_with_rooms(*copy_, dir_.path() / "server.out", kFactionsBefore, kFactionsAfter, "limited after a save");
}

// One start under an address-space limit, stopped by SIGTERM as soon as it says how its start
// went (listening, or a failure), so the signal also comes while a failed start winds down.
struct StartOutcome {
  std::optional<int> status;  // none: ended by a signal, or never ended
  std::string end;            // how it ended, in words: "status N", "signal N" or "never ended"
  bool listened = false;
  std::string log;
};

StartOutcome start_under_limit(const ServerCopy& copy, std::uint64_t limit, const fs::path& output) {
  constexpr std::uint64_t kKiB = 1024;
  const std::string command = "ulimit -v " + std::to_string(limit / kKiB) + " && exec env -u MALLOC_CONF '" +
                              copy.binary().string() + "' --data-dir '" + ORMELA_SOURCE_DIR + "/data'";
  ServerProcess server({"/bin/sh", "-c", command}, output);
  StartOutcome outcome;
  const auto deadline = Clock::now() + testing_support::kServerStartTimeout;
  while (Clock::now() < deadline && server.child().running()) {
    const std::string log = server.log();
    if (log.find(testing_support::kListeningLine) != std::string::npos || log.find("Failed to ") != std::string::npos)
      break;
    std::this_thread::sleep_for(1ms);
  }
  const std::optional<int> raw = server.child().terminate_and_wait(Clock::now() + testing_support::kServerStopTimeout);
  if (!raw) {
    outcome.end = "never ended";
  } else if (WIFSIGNALED(*raw)) {
    outcome.end = "signal " + std::to_string(WTERMSIG(*raw));
  } else {
    outcome.status = WEXITSTATUS(*raw);
    outcome.end = "status " + std::to_string(*outcome.status);
  }
  outcome.log = server.final_log();
  outcome.listened = outcome.log.find(testing_support::kListeningLine) != std::string::npos;
  return outcome;
}

// Starts under `ulimit -v` from 64 to 184 MiB in 8 MiB steps, ten at each: every one ends with a
// status, never by a signal: a start that finds no memory fails with "Failed to ..." and the fatal
// status, a server that came up stops in order (with the fatal status when a network thread ran out
// of memory first). The starts run a few at a time, each group in a network of its own so every
// server can bind its port.
TEST_F(OutOfMemoryProcessTest, StartsUnderAnAddressSpaceLimitNeverEndBySignal) {
  constexpr std::uint64_t kLeastLimit = 64 * kMiB;
  constexpr std::uint64_t kMostLimit = 184 * kMiB;
  constexpr std::uint64_t kLimitStep = 8 * kMiB;
  constexpr int kStartsPerLimit = 10;
  constexpr int kParallelStarts = 4;
  std::vector<std::uint64_t> limits;
  for (std::uint64_t limit = kLeastLimit; limit <= kMostLimit; limit += kLimitStep) {
    for (int i = 0; i < kStartsPerLimit; ++i) limits.push_back(limit);
  }
  std::vector<StartOutcome> outcomes(limits.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> no_network{false};
  const auto started = Clock::now();
  std::vector<std::thread> runners;
  for (int r = 0; r < kParallelStarts; ++r) {
    runners.emplace_back([&, r] {
      testing_support::PrivateNetwork network;
      if (!network.active()) {
        no_network = true;
        return;
      }
      for (std::size_t i = next++; i < limits.size(); i = next++) {
        outcomes[i] = start_under_limit(*copy_, limits[i], dir_.path() / ("start-" + std::to_string(r) + ".out"));
      }
    });
  }
  for (std::thread& runner : runners) runner.join();
  if (no_network) GTEST_SKIP() << "the starts need networks of their own, which the system refuses";
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);

  const std::regex failed_start("(^|\\n)Failed to [^\\n]+\\n$");
  std::map<std::uint64_t, std::map<std::string, int>> table;  // limit in MiB -> outcome -> starts
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const StartOutcome& o = outcomes[i];
    SCOPED_TRACE("limit " + std::to_string(limits[i] / kMiB) + " MiB");
    std::string kind;
    if (!o.status) {
      kind = o.end;
      ADD_FAILURE() << o.end << "\n" << o.log;
    } else if (*o.status == utils::kFatalExitStatus && o.log.ends_with(std::string(kShuttingDownLine) + "\n")) {
      // A network thread's handler ran out of memory after start-up: the serving failed with its
      // reason and the server stopped in order, its save tried.
      kind = "serving failed, stopped in order";
    } else if (*o.status == utils::kFatalExitStatus) {
      kind = o.listened ? "failed after listening" : "failed to start";
      EXPECT_TRUE(std::regex_search(o.log, failed_start)) << o.log;
    } else {
      kind = "stopped with status " + std::to_string(*o.status);
      EXPECT_TRUE(*o.status == 0 || *o.status == kStopSaveFailedStatus) << o.log;
    }
    expect_ended_in_words(o.log);
    ++table[limits[i] / kMiB][kind];
  }
  std::cout << "[starts under ulimit -v] " << limits.size() << " starts in " << took.count() << " s\n";
  for (const auto& [mib, kinds] : table) {
    std::cout << "  " << mib << " MiB:";
    for (const auto& [kind, count] : kinds) std::cout << " " << kind << " " << count << ";";
    std::cout << "\n";
  }
}

}  // namespace out_of_memory_process_test
}  // namespace ormela::server
