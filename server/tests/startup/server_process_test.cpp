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
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.hpp"
#include "../support/client_frames.hpp"
#include "../support/private_network.hpp"
#include "../support/ws_client.hpp"
#include "startup/server_app.hpp"

namespace ormela::server {
namespace server_process_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::client_frame;
using testing_support::Clock;
using testing_support::unit_frame;
using testing_support::WsClient;

// Generous: the sanitizer build starts slowly on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kStopTimeout = 30s;
// A Ping is answered within this long however the log is treated (two ticks, with a wide margin
// for a loaded machine).
constexpr auto kPingBound = 2s;

// The server process with its standard error going into a pipe that the test reads, stops
// reading or closes.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& dir) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    child_ = std::make_unique<ChildProcess>(
        testing_support::server_args(ORMELA_SERVER_BINARY),
        dir / "stdout.txt", fds[1]);
    ::close(fds[1]);
  }
  ~ServerProcess() {
    child_.reset();
    stop_reading();
    if (read_end_ >= 0) ::close(read_end_);
  }

  ChildProcess& child() { return *child_; }

  // Reads standard error into `log()` on a thread of its own until stopped or the pipe ends.
  void start_reading() {
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        log_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  void stop_reading() {
    if (reader_.joinable()) reader_.join();
  }
  void close_reading_end() {
    ::close(read_end_);
    read_end_ = -1;
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  // Connects once the server listens (it binds its port as its last start-up step).
  std::unique_ptr<WsClient> connect() {
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline && child_->running()) {
      try {
        return std::make_unique<WsClient>(kServerPort);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(testing_support::kPollInterval);
      }
    }
    return nullptr;
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  int read_end_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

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

  testing_support::PrivateNetwork network_;
  fs::path dir_;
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
  ServerProcess server(dir_);
  server.start_reading();
  std::unique_ptr<WsClient> client = server.connect();
  ASSERT_NE(client, nullptr) << server.log();
  ASSERT_TRUE(ping(*client).has_value());
  const std::optional<int> status = server.child().terminate_and_wait(Clock::now() + kStopTimeout);
  ASSERT_TRUE(status.has_value()) << "the server did not stop";
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  server.stop_reading();
  const std::string log = server.log();
  EXPECT_GE(log.size(), kShuttingDownLine.size() + 1);
  EXPECT_EQ(log.substr(log.size() - kShuttingDownLine.size() - 1), std::string(kShuttingDownLine) + "\n") << log;
}

TEST_F(ServerProcessTest, AStderrThatStopsOrClosesNeverStopsTheTicks) {
  for (const bool close_it : {false, true}) {
    SCOPED_TRACE(close_it ? "stderr closed" : "stderr not read");
    ServerProcess server(dir_);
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
    const std::optional<int> status = server.child().terminate_and_wait(Clock::now() + kStopTimeout);
    ASSERT_TRUE(status.has_value()) << "the server did not stop";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    if (!close_it) {
      server.stop_reading();
      const std::string log = server.log();
      EXPECT_NE(log.find(" lines dropped\n"), std::string::npos);
      EXPECT_NE(log.find(std::string(kShuttingDownLine) + "\n"), std::string::npos);
    }
  }
}

}  // namespace server_process_test
}  // namespace ormela::server
