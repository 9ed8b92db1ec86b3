// The built server as a process: how it ends on SIGTERM, and that a standard error nobody reads (or
// that is closed) never stops its ticks. The server binds its fixed port: where the system allows
// it the test and its server share a network of their own, so that port is always free; elsewhere
// a test is skipped when it is taken (another server, a parallel test run).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/private_network.hpp"
#include "../support/server_process.hpp"
#include "../support/ws_client.hpp"
#include "startup/server_app.hpp"
#include "utils/fatal_error.hpp"

namespace ormela::server {
namespace server_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::client_frame;
using testing_support::Clock;
using testing_support::ServerProcess;
using testing_support::unit_frame;
using testing_support::WsClient;

// A Ping is answered within this long however the log is treated (two ticks, with a wide margin
// for a loaded machine).
constexpr auto kPingBound = 2s;
constexpr auto kStopTimeout = 30s;

class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!network_.active() && !testing_support::port_is_free(kServerPort)) {
      GTEST_SKIP() << "no network of the test's own, and port " << kServerPort << " is taken";
    }
    dir_ = fs::temp_directory_path() / ("ormela_server_process_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The server program of this test's folder on the bundled content, its standard error read
  // from the start or when the test says.
  std::unique_ptr<ServerProcess> start(ServerProcess::Reading reading = ServerProcess::Reading::kAtOnce) {
    return std::make_unique<ServerProcess>(testing_support::server_args(copy().binary().string()),
                                           dir_ / "stdout.txt", reading);
  }
  const testing_support::ServerCopy& copy() {
    if (!copy_) copy_ = std::make_unique<testing_support::ServerCopy>(dir_);
    return *copy_;
  }

  testing_support::PrivateNetwork network_;
  fs::path dir_;
  std::unique_ptr<testing_support::ServerCopy> copy_;
};

bool holds(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

// Sends Ping and waits for its Pong, skipping other messages; how long it took, or nothing.
std::optional<Clock::duration> ping(WsClient& client) {
  const auto start = Clock::now();
  client.send_binary(unit_frame("Ping"));
  for (;;) {
    std::optional<std::vector<std::uint8_t>> bytes = client.read();
    if (!bytes) return std::nullopt;
    if (holds(*bytes, "Pong")) return Clock::now() - start;
  }
}

TEST_F(ServerProcessTest, SigtermStopsInOrderWithStatusZero) {
  std::unique_ptr<ServerProcess> server = start();
  std::unique_ptr<WsClient> client = server->connect();
  ASSERT_NE(client, nullptr) << server->log();
  ASSERT_TRUE(ping(*client).has_value());
  EXPECT_EQ(server->terminate(kStopTimeout), 0) << "the server did not stop in order";
  const std::string log = server->final_log();
  EXPECT_GE(log.size(), kShuttingDownLine.size() + 1);
  EXPECT_EQ(log.substr(log.size() - kShuttingDownLine.size() - 1), std::string(kShuttingDownLine) + "\n") << log;
}

TEST_F(ServerProcessTest, AStderrThatStopsOrClosesNeverStopsTheTicks) {
  for (const bool close_it : {false, true}) {
    SCOPED_TRACE(close_it ? "stderr closed" : "stderr not read");
    std::unique_ptr<ServerProcess> process = start(ServerProcess::Reading::kLater);
    ServerProcess& server = *process;
    if (close_it) server.close_reading_end();
    std::unique_ptr<WsClient> flooder = server.connect();
    ASSERT_NE(flooder, nullptr);
    WsClient prober(kServerPort);
    // Far more log than a pipe and the log buffer hold: every request is logged, and so is every
    // Connect. Taken 64 a tick, the flood lasts some 5 s; the Pings go on throughout.
    const std::string name(64, 'n');  // the longest name a player may give
    for (int i = 0; i < 6000; ++i) flooder->send_binary(client_frame("Connect", {name}));
    for (int i = 0; i < 120; ++i) {
      const std::optional<Clock::duration> took = ping(prober);
      ASSERT_TRUE(took.has_value()) << "Ping " << i << " got no answer";
      EXPECT_LT(*took, kPingBound) << "Ping " << i;
    }
    if (!close_it) server.start_reading();  // the reader comes back
    EXPECT_EQ(server.terminate(kStopTimeout), 0) << "the server did not stop in order";
    if (!close_it) {
      const std::string log = server.final_log();
      EXPECT_NE(log.find(" lines dropped\n"), std::string::npos);
      EXPECT_NE(log.find(std::string(kShuttingDownLine) + "\n"), std::string::npos);
    }
  }
}

// A start under limits that leave no room for a thread's stack (each thread's stack is as large
// as the stack limit, which is beyond the address-space limit): the first thread that cannot
// start is a fatal start-up failure with a clear line and status 101, never an abort. A sanitized
// program cannot start under an address-space limit at all, so it runs against an unsanitized one
// (see server_process.hpp).
TEST_F(ServerProcessTest, AStartWithoutRoomForThreadsIsFatalWithItsReason) {
  const std::optional<std::string> plain = testing_support::plain_server_binary();
  if (!plain) GTEST_SKIP() << testing_support::no_plain_server_reason();
  const testing_support::ServerCopy plain_copy(dir_ / "plain", *plain);
  constexpr std::string_view kPrlimit = "/usr/bin/prlimit";
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << kPrlimit << " is not installed";
  constexpr std::uint64_t kAddressSpace = 512ull << 20;
  constexpr std::uint64_t kStack = 1ull << 30;
  std::vector<std::string> args{std::string(kPrlimit), "--as=" + std::to_string(kAddressSpace),
                                "--stack=" + std::to_string(kStack), "--"};
  for (std::string& arg : testing_support::server_args(plain_copy.binary().string())) args.push_back(std::move(arg));
  ServerProcess server(args, dir_ / "stdout.txt");
  EXPECT_EQ(server.exit_status(), utils::kFatalExitStatus) << server.log();
  const std::string log = server.final_log();
  EXPECT_TRUE(std::regex_search(
      log, std::regex("(^|\n)Failed to start the (log writer thread|helper threads|save writer thread|game loop thread|network threads): "
                      "[^\n]+\n$")))
      << log;
  EXPECT_EQ(log.find("terminate called"), std::string::npos) << log;
}

}  // namespace server_process_test
}  // namespace ormela::server
