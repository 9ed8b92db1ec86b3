#pragma once

// Running the built server (or another program) as a child process in a test, and asking whether
// the server's fixed port is free.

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
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ormela::testing_support {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kPollInterval{20};
// How long a killed child may take to go.
inline constexpr std::chrono::seconds kChildExitTimeout{60};

// A program run with its standard output and error going to one file, or its standard error going
// to a descriptor of the test's (a pipe's writing end, say). Killed when dropped while still
// running.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& output, int stderr_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, stderr_fd >= 0 ? stderr_fd : STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      (void)wait_until(Clock::now() + kChildExitTimeout);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  bool running() { return started_ && !exit_status_ && !poll(); }

  // The raw wait status once the process has ended; none while it runs past the deadline.
  std::optional<int> wait_until(Clock::time_point deadline) {
    while (started_ && !exit_status_ && !poll() && Clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
    return exit_status_;
  }

  void terminate() { signal(SIGTERM); }
  // SIGTERM, then the raw wait status once it has ended; none when it runs past the deadline.
  std::optional<int> terminate_and_wait(Clock::time_point deadline) {
    terminate();
    return wait_until(deadline);
  }
  void signal(int number) {
    if (running()) ::kill(pid_, number);
  }

 private:
  bool poll() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_status_ = status;
    return true;
  }

  pid_t pid_ = 0;
  bool started_ = false;
  std::optional<int> exit_status_;
};

// The arguments that start the server program at `binary` on the bundled content.
inline std::vector<std::string> server_args(const std::string& binary) {
  return {binary, "--data-dir", std::string(ORMELA_SOURCE_DIR) + "/data"};
}

// Whether a listener could bind the port now, as the server binds it.
inline bool port_is_free(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

}  // namespace ormela::testing_support
