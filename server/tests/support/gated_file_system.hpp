#pragma once

// The save's file calls of the operating system, except that writes hold until the test opens
// the gate, so a save stays under way as long as the test likes.

#include <atomic>
#include <cstddef>
#include <future>

#include "commands/save_file.hpp"

namespace ormela::testing_support {

class GatedFileSystem : public server::commands::SaveFileSystem {
 public:
  int write_some(int fd, const char* data, std::size_t size, std::size_t& written) override {
    gate_.wait();
    return SaveFileSystem::write_some(fd, data, size, written);
  }
  // Lets every held and later write through; opening twice is harmless.
  void open() {
    if (opened_.exchange(true)) return;
    opener_.set_value();
  }

 private:
  std::atomic<bool> opened_{false};
  std::promise<void> opener_;
  std::shared_future<void> gate_ = opener_.get_future().share();
};

// Opens the gate when the test leaves its scope, however it leaves, so a failed expectation
// never leaves the writer thread waiting for ever.
class GateOpenedOnExit {
 public:
  explicit GateOpenedOnExit(GatedFileSystem& gated) : gated_(gated) {}
  GateOpenedOnExit(const GateOpenedOnExit&) = delete;
  GateOpenedOnExit& operator=(const GateOpenedOnExit&) = delete;
  ~GateOpenedOnExit() { gated_.open(); }

 private:
  GatedFileSystem& gated_;
};

}  // namespace ormela::testing_support
