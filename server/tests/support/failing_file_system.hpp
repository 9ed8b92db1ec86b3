#pragma once

// The save's file calls of the operating system, except that one chosen call fails.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/save_file.hpp"

namespace ormela::testing_support {

namespace fs = std::filesystem;
using server::commands::SaveFileSystem;

// The real calls, except that the `fail_at`-th call (counting from 1) fails with `error`, and
// writes take at most a few bytes at a time.
class FailingFileSystem : public SaveFileSystem {
 public:
  FailingFileSystem(int fail_at, int error) : fail_at_(fail_at), error_(error) {}

  int open_directory(const fs::path& dir, int& fd) override {
    return step("open folder") ? error_ : SaveFileSystem::open_directory(dir, fd);
  }
  int create_new(int dir_fd, const std::string& name, int& fd) override {
    return step("create") ? error_ : SaveFileSystem::create_new(dir_fd, name, fd);
  }
  int write_some(int fd, const char* data, std::size_t size, std::size_t& written) override {
    constexpr std::size_t kMostPerWrite = 4;
    return step("write") ? error_ : SaveFileSystem::write_some(fd, data, std::min(size, kMostPerWrite), written);
  }
  int sync(int fd) override { return step("sync") ? error_ : SaveFileSystem::sync(fd); }
  int close(int fd) override {
    // A close that is reported as failed has still released the descriptor.
    const int result = SaveFileSystem::close(fd);
    return step("close") ? error_ : result;
  }
  int rename_within(int dir_fd, const std::string& from, const std::string& to) override {
    return step("rename") ? error_ : SaveFileSystem::rename_within(dir_fd, from, to);
  }
  int remove_within(int dir_fd, const std::string& name) override {
    return step("remove") ? error_ : SaveFileSystem::remove_within(dir_fd, name);
  }
  int make_directory(const fs::path& dir) override {
    return step("make folder") ? error_ : SaveFileSystem::make_directory(dir);
  }

  std::vector<std::string> calls;

 private:
  bool step(const char* what) {
    calls.emplace_back(what);
    return static_cast<int>(calls.size()) == fail_at_;
  }
  int fail_at_;
  int error_;
};

}  // namespace ormela::testing_support
