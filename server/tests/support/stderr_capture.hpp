#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "utils/log.hpp"

namespace ormela::testing_support {

// Sends everything written to standard error into a scratch file while it lives, so a test can
// look for log lines, also lines that other threads write later.
class StderrCapture {
 public:
  StderrCapture() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("ormela_stderr_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".log");
    std::fflush(stderr);
    saved_fd_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() {
    ormela::utils::flush_log();
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    std::filesystem::remove(path_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() const {
    ormela::utils::flush_log();
    std::fflush(stderr);
    std::ifstream in(path_);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  bool contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

  // Waits until `fragment` has been written, for at most `timeout`.
  bool wait_for(const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (contains(fragment)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return contains(fragment);
  }

 private:
  std::filesystem::path path_;
  int saved_fd_ = -1;
};

}  // namespace ormela::testing_support
