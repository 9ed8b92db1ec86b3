#include "utils/share_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ormela::utils {
namespace {

TEST(ShareHelpersFor, LeavesTheLoopItsProcessorAndStopsAtTheLimit) {
  const struct {
    unsigned hardware;
    std::size_t helpers;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, kMaxShareHelpers}, {64, kMaxShareHelpers}};
  for (const auto& c : cases) EXPECT_EQ(share_helpers_for(c.hardware), c.helpers) << c.hardware << " processors";
}

TEST(ShareWorkers, EveryShareRunsOnceAJobAndTheJobIsOverWhenRunReturns) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    ShareWorkers workers(helpers);
    ASSERT_EQ(workers.shares(), helpers + 1);
    std::vector<int> runs(workers.shares(), 0);  // each share writes only its own entry
    for (int job = 1; job <= 200; ++job) {
      workers.run([&](std::size_t share) { ++runs[share]; });
      for (std::size_t share = 0; share < runs.size(); ++share) {
        ASSERT_EQ(runs[share], job) << helpers << " helpers, share " << share << " after job " << job;
      }
    }
  }
}

TEST(ShareWorkers, ShareZeroRunsOnTheCallersThreadAndTheOthersElsewhere) {
  ShareWorkers workers(2);
  std::vector<std::thread::id> ran_on(workers.shares());
  workers.run([&](std::size_t share) { ran_on[share] = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on[0], std::this_thread::get_id());
  EXPECT_NE(ran_on[1], std::this_thread::get_id());
  EXPECT_NE(ran_on[2], std::this_thread::get_id());
  EXPECT_NE(ran_on[1], ran_on[2]);
}

TEST(ShareWorkers, AThrowingShareFailsTheRunAfterEveryShareEnded) {
  for (const std::size_t thrower : {0u, 2u}) {
    ShareWorkers workers(3);
    std::atomic<int> ended{0};
    EXPECT_THROW(workers.run([&](std::size_t share) {
      if (share == thrower) throw std::runtime_error("share failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++ended;
    }),
                 std::runtime_error)
        << "share " << thrower;
    EXPECT_EQ(ended.load(), 3) << "share " << thrower;
    // The workers take the next job as before.
    std::atomic<int> next{0};
    workers.run([&](std::size_t) { ++next; });
    EXPECT_EQ(next.load(), 4);
  }
}

TEST(ShareWorkers, JobsFromTwoThreadsRunOneAfterTheOther) {
  ShareWorkers workers(3);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  const auto job = [&](std::size_t) {
    if (++inside > static_cast<int>(workers.shares())) overlapped = true;
    std::this_thread::yield();
    --inside;
  };
  std::thread other([&] {
    for (int i = 0; i < 300; ++i) workers.run(job);
  });
  for (int i = 0; i < 300; ++i) workers.run(job);
  other.join();
  EXPECT_FALSE(overlapped.load());
}

}  // namespace
}  // namespace ormela::utils
