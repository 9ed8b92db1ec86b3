#include "utils/thread_start.hpp"

#include <utility>

namespace ormela::utils {

std::thread start_thread(const ThreadStarter& starter, std::function<void()> body) {
  if (starter) return starter(std::move(body));
  return std::thread(std::move(body));
}

}  // namespace ormela::utils
