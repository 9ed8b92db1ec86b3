/*
 * Gives a test a folder that lives as long as its ScratchDir object, and reads or writes whole
 * files by path, there or elsewhere.
 */
#pragma once

// A fresh folder under the system's temporary directory, removed with everything in it at the end
// of the test.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ormela::testing_support {

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view purpose) {
    std::random_device entropy;
    // The process id and a random number keep apart test processes running at once and several
    // folders with the same purpose.
    path_ = std::filesystem::temp_directory_path() /
            ("ormela-" + std::string(purpose) + "-" + std::to_string(::getpid()) + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // With an error code, remove_all reports failure without throwing filesystem_error, which
    // would end the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still used it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) out.push_back(entry.path().filename());
    // Directory iteration has no set order, so tests can compare the list only once sorted.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held; the stream's destructor flushes it before the return.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace ormela::testing_support
