#pragma once

// The arguments that run a server with the slow disk of the process tests loaded into it (see
// preload/slow_fsync.cpp): put them before the server's own arguments.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace ormela::testing_support {

// Every fsync of the server takes `fsync_delay` more; the sanitizer's runtime is told not to
// insist on being the first library of the process.
inline std::vector<std::string> slow_disk_environment(std::chrono::milliseconds fsync_delay) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string options = sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string();
  return {"/usr/bin/env", std::string("LD_PRELOAD=") + ORMELA_SLOW_FSYNC_PRELOAD,
          "ORMELA_FSYNC_DELAY_MS=" + std::to_string(fsync_delay.count()),
          "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}

}  // namespace ormela::testing_support
