#pragma once

// The built server as a process of a test: which program runs, a link to it in a folder of the
// test's own (its save folder beside it), and one run of it with its standard error read through
// a pipe, with the steps every process test takes: waiting until it listens, connecting, SIGTERM
// and the exit status.
//
// ORMELA_TEST_SERVER_BINARY, when set, names the program every process test runs instead of the
// one built with the tests. ORMELA_TEST_PLAIN_SERVER_BINARY names an unsanitized build of the same
// sources (./test builds the release server for it) for the tests that put the process under a
// memory limit, which a sanitized program cannot honour; the other tests keep the sanitized one.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "startup/server_app.hpp"
#include "ws_client.hpp"

namespace ormela::testing_support {

// How many times `text` is in `log` (a server's log: once a line for a line's own words).
inline std::size_t count_in_log(const std::string& log, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// Generous: the sanitizer build starts slowly on a busy machine.
inline constexpr std::chrono::seconds kServerStartTimeout{60};
inline constexpr std::chrono::seconds kServerStopTimeout{60};
inline constexpr std::string_view kListeningLine = "Server listening on ";
inline constexpr const char* kServerBinaryVariable = "ORMELA_TEST_SERVER_BINARY";
inline constexpr const char* kPlainServerBinaryVariable = "ORMELA_TEST_PLAIN_SERVER_BINARY";

// The server program the process tests run.
inline std::string server_binary() {
  const char* chosen = std::getenv(kServerBinaryVariable);
  return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(ORMELA_SERVER_BINARY);
}

// Whether the program run is built with the address sanitizer, which reserves more address space
// than any limit a test sets and ends the process itself when memory runs out.
inline bool server_is_sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  const char* chosen = std::getenv(kServerBinaryVariable);
  return chosen == nullptr || *chosen == '\0';
#else
  return false;
#endif
}

// A server program built without the sanitizers, for the tests under a memory limit: the one
// every test runs when that is unsanitized, else the one ORMELA_TEST_PLAIN_SERVER_BINARY names;
// none when neither is there.
inline std::optional<std::string> plain_server_binary() {
  if (!server_is_sanitized()) return server_binary();
  const char* plain = std::getenv(kPlainServerBinaryVariable);
  if (plain == nullptr || *plain == '\0' || !std::filesystem::exists(plain)) return std::nullopt;
  return std::string(plain);
}

// Why a test under a memory limit cannot run here.
inline std::string no_plain_server_reason() {
  return std::string("the address sanitizer ends the process on a failed allocation and reserves more address "
                     "space than any limit; set ") +
         kPlainServerBinaryVariable + " to an unsanitized build (./test does) to run this";
}

// The server program linked into a folder of the test's own, with its save folder beside it.
class ServerCopy {
 public:
  explicit ServerCopy(const std::filesystem::path& dir, const std::string& program = server_binary())
      : binary_(dir / "bin" / "ormela-server") {
    std::filesystem::create_directories(binary_.parent_path());
    std::error_code error;
    std::filesystem::create_hard_link(program, binary_, error);
    if (error) std::filesystem::copy_file(program, binary_);
  }
  const std::filesystem::path& binary() const { return binary_; }
  std::filesystem::path save_folder() const { return binary_.parent_path() / "save"; }

 private:
  std::filesystem::path binary_;
};

// One run of a server program, its standard output in `output` and its standard error in a pipe
// that the test reads (from construction, unless told to wait), stops reading or closes. Killed
// when dropped while still running.
class ServerProcess {
 public:
  enum class Reading { kAtOnce, kLater };

  explicit ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& output,
                         Reading reading = Reading::kAtOnce) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_end_ = fds[0];
    child_ = std::make_unique<ChildProcess>(args, output, fds[1]);
    ::close(fds[1]);
    if (reading == Reading::kAtOnce) start_reading();
  }
  ~ServerProcess() {
    child_.reset();
    stop_reading();
    if (read_end_ >= 0) ::close(read_end_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  ChildProcess& child() { return *child_; }
  bool started() const { return child_ != nullptr && child_->started(); }

  // Reads standard error into `log()` on a thread of its own until the pipe ends.
  void start_reading() {
    if (reader_.joinable() || read_end_ < 0) return;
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
  // Waits until the pipe has ended (the process and its threads are gone).
  void stop_reading() {
    if (reader_.joinable()) reader_.join();
  }
  void close_reading_end() {
    ::close(read_end_);
    read_end_ = -1;
  }
  // What the process wrote to standard error so far.
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The whole of it, once the process has ended.
  std::string final_log() {
    stop_reading();
    return log();
  }

  // A line of the log from where `text` is in it, without its newline, and where the log goes on
  // after it.
  struct LogLine {
    std::string text;
    std::size_t end = 0;
  };

  // The line the log holds from `text` on, the first at or after byte `from` of the log, once it
  // is there whole: waited for (looking every `poll`) while the process runs, until `timeout` runs
  // out; none when it did not come. The server's log has a writer thread of its own, so a line
  // logged before a reply may reach the log after the reply reached the client: a test waits for
  // the line, never reads the log once.
  std::optional<LogLine> wait_for_log_line(std::string_view text, std::size_t from = 0,
                                           std::chrono::nanoseconds timeout = kServerStartTimeout,
                                           std::chrono::nanoseconds poll = kPollInterval) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const bool running = child_->running();
      if (!running) stop_reading();  // all it wrote before it ended is in the log then
      const std::string now = log();
      const std::size_t at = from <= now.size() ? now.find(text, from) : std::string::npos;
      // The line ends at the first newline from the text's last character on (the text's own, when
      // it ends the line).
      const std::size_t end =
          at == std::string::npos ? std::string::npos : now.find('\n', at + std::max<std::size_t>(text.size(), 1) - 1);
      if (end != std::string::npos) return LogLine{now.substr(at, end - at), end + 1};
      if (!running || Clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(poll);
    }
  }
  // Whether the log holds a line with `text` before `timeout` runs out, as wait_for_log_line waits.
  bool wait_for_log(std::string_view text, std::chrono::nanoseconds timeout = kServerStartTimeout,
                    std::chrono::nanoseconds poll = kPollInterval) {
    return wait_for_log_line(text, 0, timeout, poll).has_value();
  }
  // Whether it came up listening in time.
  bool wait_listening() { return wait_for_log(kListeningLine); }

  // A client once the server listens (it binds its port as its last start-up step); none when it
  // does not in time.
  std::unique_ptr<WsClient> connect(std::uint16_t port = server::kServerPort) {
    const auto deadline = Clock::now() + kServerStartTimeout;
    while (Clock::now() < deadline && child_->running()) {
      try {
        return std::make_unique<WsClient>(port);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(kPollInterval);
      }
    }
    return nullptr;
  }

  // The exit status once it has ended by itself; none when it was killed by a signal or did not
  // end in time.
  std::optional<int> exit_status(std::chrono::nanoseconds timeout = kServerStopTimeout) {
    return status_of(child_->wait_until(Clock::now() + timeout));
  }
  // SIGTERM, then the exit status as exit_status gives it.
  std::optional<int> terminate(std::chrono::nanoseconds timeout = kServerStopTimeout) {
    return status_of(child_->terminate_and_wait(Clock::now() + timeout));
  }

 private:
  static std::optional<int> status_of(std::optional<int> raw) {
    if (!raw || !WIFEXITED(*raw)) return std::nullopt;
    return WEXITSTATUS(*raw);
  }

  std::unique_ptr<ChildProcess> child_;
  int read_end_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

}  // namespace ormela::testing_support
