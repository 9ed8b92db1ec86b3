#include "utils/thread_start.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace ormela::utils {
namespace {

// A thread the system is slow to run: start_thread returns only once it has run far enough to set
// up its allocator state, so that a memory limit that comes after start-up never meets a thread
// that has yet to make its first allocation.
TEST(ThreadStartTest, ReturnsOnlyOnceTheThreadHasSetUpItsAllocator) {
  constexpr auto kSlowStart = std::chrono::milliseconds(200);
  std::atomic<bool> reached{false};
  std::atomic<bool> body_ran{false};
  const ThreadStarter slow = [&](std::function<void()> prepared) {
    return std::thread([&reached, prepared = std::move(prepared), kSlowStart] {
      std::this_thread::sleep_for(kSlowStart);
      reached = true;
      prepared();
    });
  };
  std::thread thread = start_thread(slow, [&] { body_ran = true; });
  EXPECT_TRUE(reached) << "returned before the thread ran";
  thread.join();
  EXPECT_TRUE(body_ran);
}

TEST(ThreadStartTest, AStartThatFailsIsReportedWithoutWaiting) {
  const ThreadStarter failing = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW(start_thread(failing, [] {}), std::system_error);
}

}  // namespace
}  // namespace ormela::utils
