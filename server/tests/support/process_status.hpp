#pragma once

// The figures of a running process's status file, and its address-space limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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

// Limits the running process's address space to what it maps now and `room` more.
inline ::testing::AssertionResult limit_address_space(pid_t pid, std::uint64_t room) {
  const std::uint64_t in_use = process_status_bytes(pid, "VmSize");
  if (in_use == 0) return ::testing::AssertionFailure() << "no address space figure for process " << pid;
  const rlimit limit{in_use + room, in_use + room};
  if (::prlimit(pid, RLIMIT_AS, &limit, nullptr) != 0) return ::testing::AssertionFailure() << std::strerror(errno);
  return ::testing::AssertionSuccess();
}

}  // namespace ormela::testing_support
