#pragma once

// Raises the test process's limit of open files, which the servers it starts inherit.

#include <sys/resource.h>

#include <optional>
#include <string>

namespace ormela::testing_support {

// Raises the limit of open files to at least `wanted`; the reason when it cannot be.
inline std::optional<std::string> raise_open_files(rlim_t wanted) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return std::string("the limit of open files is unknown");
  if (files.rlim_cur >= wanted) return std::nullopt;
  if (files.rlim_max < wanted) return "at most " + std::to_string(files.rlim_max) + " open files";
  files.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return std::string("the limit of open files could not be raised");
  return std::nullopt;
}

}  // namespace ormela::testing_support
