/*
 * Gives pools of different sizes jobs split into numbered pieces and checks what has happened by
 * the time run returns. The calling thread takes pieces too, so a pool with three helpers counts
 * four threads and one with none still does its work. Pieces share atomics or a locked set, and
 * capture locals by reference, which holds only because run comes back after the last piece has
 * ended.
 */
#include "utils/share_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace ormela::utils {
namespace {

// A helper that cannot start fails the pool's start with the system's error, after the helpers
// already started have ended: never a running thread left behind, never std::terminate.
TEST(ShareWorkers, AHelperThatCannotStartFailsTheStartAndEndsTheOthers) {
  std::atomic<int> running{0};
  int starts = 0;
  const ThreadStarter second_fails = [&](std::function<void()> body) {
    // The count goes up before the throw, so the failed attempt is included: a final 2 shows that
    // the third helper was not tried.
    if (++starts == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread([&running, body = std::move(body)] {
      ++running;
      body();
      --running;
    });
  };
  EXPECT_THROW(ShareWorkers(3, second_fails), std::system_error);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(running.load(), 0);
}

TEST(ShareHelpersFor, LeavesTheLoopItsProcessorAndStopsAtTheLimit) {
  // One processor is kept back: 3 give 2 helpers, and 64 are held at the limit. Zero needs its own
  // row, since 0 - 1 in std::size_t would wrap to a huge count.
  const struct {
    std::size_t processors;
    std::size_t helpers;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, kMaxShareHelpers}, {64, kMaxShareHelpers}};
  for (const auto& c : cases) EXPECT_EQ(share_helpers_for(c.processors), c.helpers) << c.processors << " processors";
}

TEST(ShareWorkers, EveryPieceRunsOnceAJobAndTheJobIsOverWhenRunReturns) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    ShareWorkers workers(helpers);
    ASSERT_EQ(workers.threads(), helpers + 1);
    for (const std::size_t pieces : {0u, 1u, 5u, 64u}) {
      std::vector<std::atomic<int>> runs(pieces);
      for (int job = 1; job <= 50; ++job) {
        workers.run(pieces, [&](std::size_t piece) { ++runs[piece]; });
        // The counters are not reset between jobs, so after job 3 each must read 3: a piece left
        // out or still to run gives 2, one run twice gives 4.
        for (std::size_t piece = 0; piece < pieces; ++piece) {
          ASSERT_EQ(runs[piece].load(), job) << helpers << " helpers, piece " << piece << " of " << pieces;
        }
      }
    }
  }
}

TEST(ShareWorkers, TheCallerAndTheHelpersTakePieces) {
  ShareWorkers workers(3);
  std::mutex mutex;
  std::set<std::thread::id> ran_on;
  workers.run(50, [&](std::size_t) {
    // Without the pause the caller could finish all 50 pieces before a helper wakes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    ran_on.insert(std::this_thread::get_id());
  });
  EXPECT_TRUE(ran_on.contains(std::this_thread::get_id()));
  EXPECT_GE(ran_on.size(), 2u);
}

TEST(ShareWorkers, AThrowingPieceFailsTheRunAfterEveryOtherPieceRan) {
  for (const std::size_t helpers : {0u, 3u}) {
    ShareWorkers workers(helpers);
    std::atomic<int> ended{0};
    EXPECT_THROW(workers.run(20,
                             [&](std::size_t piece) {
                               if (piece == 7) throw std::runtime_error("piece failed");
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               ++ended;
                             }),
                 std::runtime_error)
        << helpers << " helpers";
    // Piece 7 throws before its increment, which leaves 19 of the 20.
    EXPECT_EQ(ended.load(), 19) << helpers << " helpers";
    // The workers take the next job as before.
    std::atomic<int> next{0};
    workers.run(8, [&](std::size_t) { ++next; });
    EXPECT_EQ(next.load(), 8);
  }
}

TEST(ShareWorkers, JobsFromTwoThreadsRunOneAfterTheOther) {
  constexpr std::size_t kPieces = 8;
  ShareWorkers workers(3);
  std::atomic<int> running_jobs{0};
  std::atomic<bool> overlapped{false};
  const auto run_jobs = [&] {
    for (int i = 0; i < 300; ++i) {
      // Each job has its own pair of counters. Were the other thread's job to start before this
      // one's last piece ended, its running_jobs.fetch_add would return 1 and set the flag.
      std::atomic<std::size_t> started{0};
      std::atomic<std::size_t> finished{0};
      workers.run(kPieces, [&](std::size_t) {
        // The job counts as running from its first piece's start to its last piece's end.
        if (started.fetch_add(1) == 0 && running_jobs.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        if (finished.fetch_add(1) == kPieces - 1) --running_jobs;
      });
    }
  };
  std::thread other(run_jobs);
  run_jobs();
  other.join();
  EXPECT_FALSE(overlapped.load());
}

}  // namespace
}  // namespace ormela::utils
