#include "utils/allowed_processors.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "utils/share_workers.hpp"

namespace ormela::utils {
namespace allowed_processors_test {

// The processors this thread may run on, by number, lowest first.
std::vector<int> processors_allowed_now() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  EXPECT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) out.push_back(cpu);
  }
  return out;
}

struct Counted {
  std::size_t processors = 0;
  std::size_t share_helpers = 0;
};

// What a thread confined to the first `count` of `cpus` counts, the way `taskset` confines a process.
Counted count_on_first(const std::vector<int>& cpus, std::size_t count) {
  Counted counted;
  std::thread confined([&] {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &mask);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask) != 0) return;
    counted = {allowed_processors(), share_helpers_for_this_process()};
  });
  confined.join();
  return counted;
}

// A process held to some of the machine's processors sizes its pools from those alone: the share
// helpers leave one of them to the game loop.
TEST(AllowedProcessorsTest, CountsTheProcessorsTheThreadMayRunOnNotTheMachines) {
  const std::vector<int> cpus = processors_allowed_now();
  ASSERT_FALSE(cpus.empty());
  const struct {
    std::size_t processors;
    std::size_t share_helpers;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}};
  for (const auto& c : cases) {
    if (c.processors > cpus.size()) continue;
    const Counted counted = count_on_first(cpus, c.processors);
    EXPECT_EQ(counted.processors, c.processors);
    EXPECT_EQ(counted.share_helpers, c.share_helpers) << "on " << c.processors << " processors";
  }
  EXPECT_EQ(allowed_processors(), cpus.size());
}

}  // namespace allowed_processors_test
}  // namespace ormela::utils
