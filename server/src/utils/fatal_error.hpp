#pragma once

#include <stdexcept>
#include <string>

namespace ormela::utils {

// A broken invariant or a start-up failure that the server cannot go on from. At start-up and in
// the game loop it is caught at the top, its message printed, and the process ends with
// `kFatalExitStatus`.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr int kFatalExitStatus = 101;

}  // namespace ormela::utils
