// The example client (examples/client.py) run by Debian's Python against the server with the
// game's own content, so a change that breaks the example fails the tests. The server is the built
// executable on its fixed port when that port is free; when something else holds the port (another
// server, a parallel test run) it is the same server started in this process on a free port, as
// the other end-to-end tests do.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/child_process.hpp"
#include "startup/server_app.hpp"
#include "colony/island_gen.hpp"

extern char** environ;

namespace ormela::server {
namespace example_client_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::kPollInterval;
using testing_support::port_is_free;

// Debian's interpreter, the one that sees python3-websockets and python3-msgpack.
constexpr const char* kPython = "/usr/bin/python3";
// Generous: the sanitizer build starts slowly on a busy machine.
constexpr std::chrono::seconds kServerStartTimeout{60};
constexpr std::chrono::seconds kExampleTimeout{60};
// The test gives up on the example a little after the example gives up by itself.
constexpr std::chrono::seconds kExampleGrace{15};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ExampleClient : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ormela_example_client_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    executable_.reset();
    if (in_process_) {
      in_process_->stop();
      runner_.join();
      in_process_.reset();
    }
    fs::remove_all(dir_);
  }

  // Starts the built executable on its own port; false (and nothing left running) when it does
  // not come up listening, for instance because another process took the port first.
  bool start_executable() {
    if (!port_is_free(kServerPort)) return false;
    const fs::path log = dir_ / "server.log";
    executable_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{ORMELA_SERVER_BINARY, "--data-dir", std::string(ORMELA_SOURCE_DIR) + "/data"}, log);
    const std::string listening = "Server listening on 0.0.0.0:" + std::to_string(kServerPort);
    const auto deadline = Clock::now() + kServerStartTimeout;
    while (executable_->running() && Clock::now() < deadline) {
      if (read_file(log).find(listening) != std::string::npos) return true;
      std::this_thread::sleep_for(kPollInterval);
    }
    server_log_ = read_file(log);
    executable_.reset();
    return false;
  }

  std::uint16_t start_in_process() {
    StartupFlags flags;
    flags.data_dir = std::string(ORMELA_SOURCE_DIR) + "/data";
    ServerOptions options;
    options.port = 0;
    options.worker_threads = 2;
    options.on_game_loop_fatal = [] { ADD_FAILURE() << "the game loop failed"; };
    in_process_ = std::make_unique<Server>(flags, options);
    runner_ = std::thread([this] { in_process_->run(); });
    return in_process_->port();
  }

  fs::path dir_;
  std::unique_ptr<ChildProcess> executable_;
  std::unique_ptr<Server> in_process_;
  std::thread runner_;
  std::string server_log_;
};

TEST_F(ExampleClient, FoundsAnIslandAndSeesItsStockpileZone) {
  std::uint16_t port = kServerPort;
  if (start_executable()) {
    RecordProperty("server", "the built executable on its fixed port");
  } else {
    port = start_in_process();
    RecordProperty("server", "in this process on a free port (the fixed port was not available)");
  }

  const fs::path output = dir_ / "example.out";
  ChildProcess example({kPython, std::string(ORMELA_SOURCE_DIR) + "/examples/client.py", "--url",
                        "ws://127.0.0.1:" + std::to_string(port) + "/", "--name", "example",
                        "--timeout", std::to_string(kExampleTimeout.count())},
                       output);
  ASSERT_TRUE(example.started()) << "cannot run " << kPython;
  const std::optional<int> status = example.wait_until(Clock::now() + kExampleTimeout + kExampleGrace);
  const std::string text = read_file(output);
  ASSERT_TRUE(status.has_value()) << "the example did not end\n" << text;
  ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the example failed\n" << text << server_log_;

  // What it printed: the island it founded, the area it looked at and the zone in the update.
  EXPECT_NE(text.find("founded island 'map_example'"), std::string::npos) << text;
  const std::string size = std::to_string(colony::kIslandWidth) + " x " + std::to_string(colony::kIslandHeight);
  EXPECT_NE(text.find("area 'map_example' (example's Island): " + size + " tiles"), std::string::npos) << text;
  EXPECT_NE(text.find("StateUpdate for 'map_example'"), std::string::npos) << text;
  EXPECT_NE(text.find(": Stockpile 3 x 3 at ("), std::string::npos) << text;

  if (executable_) {
    executable_->terminate();
    EXPECT_TRUE(executable_->wait_until(Clock::now() + kServerStartTimeout).has_value()) << "the server did not end";
  }
}

}  // namespace example_client_test
}  // namespace ormela::server
