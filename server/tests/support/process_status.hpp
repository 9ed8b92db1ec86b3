#pragma once

// The figures of a running process's status file.

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace ormela::testing_support {

// A figure of the status file in bytes ("VmSize", "VmRSS"); 0 when it cannot be read.
inline std::uint64_t process_status_bytes(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  constexpr std::uint64_t kBytesPerKiB = 1024;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * kBytesPerKiB;
  }
  return 0;
}

}  // namespace ormela::testing_support
