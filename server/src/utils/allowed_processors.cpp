/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware count,
 * and to 1 when that is unknown.
 */
#include "utils/allowed_processors.hpp"

#include <sched.h>

#include <thread>

namespace ormela::utils {

std::size_t allowed_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

}  // namespace ormela::utils
