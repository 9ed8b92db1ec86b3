#include "network/outgoing_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace ormela::server::network {
namespace outgoing_budget_test {

constexpr std::size_t kWriterThreads = 8;
constexpr int kRounds = 20000;

// Queues on many threads take copies of the same frames in and let them go, as the writer threads
// do while the game loop queues: a frame counts once however many copies are queued, and never
// twice while one copy goes as another comes. With the bound set to the frames' bytes, every copy
// fits; a moment that counted a frame twice would refuse one.
TEST(OutgoingBudget, TheTotalNeverCountsAFrameTwiceUnderManyWriterThreads) {
  struct Case {
    const char* name;
    std::vector<std::size_t> frame_sizes;
  };
  const Case cases[] = {
      {"one frame", {1000}},
      {"two frames", {700, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> frames;
    std::size_t all = 0;
    for (const std::size_t size : c.frame_sizes) {
      frames.push_back(make_frame(std::vector<std::uint8_t>(size, 1)));
      all += size;
    }
    OutgoingBudget budget(all);
    std::atomic<int> refused{0};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> most_seen{0};
    std::thread watcher([&] {
      while (!done.load()) {
        const std::size_t now = budget.bytes();
        if (now > most_seen.load()) most_seen.store(now);
      }
    });
    std::vector<std::thread> writers;
    for (std::size_t t = 0; t < kWriterThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          const Frame& frame = frames[(t + static_cast<std::size_t>(round)) % frames.size()];
          if (!budget.try_add(frame)) {
            refused.fetch_add(1);
            continue;
          }
          budget.remove(frame);
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    done.store(true);
    watcher.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_LE(most_seen.load(), all);
    EXPECT_EQ(budget.bytes(), 0u);
    for (const Frame& frame : frames) EXPECT_EQ(frame->queued_copies().load(), 0u);
  }
}

// A frame that does not fit is not counted, and a copy let go that was never counted changes
// nothing.
TEST(OutgoingBudget, AFrameThatDoesNotFitLeavesNoTrace) {
  OutgoingBudget budget(100);
  const Frame small = make_frame(std::vector<std::uint8_t>(60, 1));
  const Frame large = make_frame(std::vector<std::uint8_t>(50, 2));
  ASSERT_TRUE(budget.try_add(small));
  EXPECT_FALSE(budget.try_add(large));
  EXPECT_EQ(large->queued_copies().load(), 0u);
  budget.remove(large);
  EXPECT_EQ(budget.bytes(), 60u);
  EXPECT_TRUE(budget.try_add(small));  // a second copy costs nothing more
  EXPECT_EQ(budget.bytes(), 60u);
  budget.remove(small);
  budget.remove(small);
  EXPECT_EQ(budget.bytes(), 0u);
  EXPECT_TRUE(budget.try_add(large));
}

}  // namespace outgoing_budget_test
}  // namespace ormela::server::network
