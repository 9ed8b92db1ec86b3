#include "utils/task_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace ormela::utils {
namespace task_thread_test {

// Tasks run one after the other in the order handed over, all on the one thread started at the
// beginning, and a task handed over before the end still runs.
TEST(TaskThread, RunsItsTasksInOrderOnOneThreadItStartedOnce) {
  std::atomic<int> starts{0};
  const ThreadStarter counting = [&](std::function<void()> body) {
    ++starts;
    return std::thread(std::move(body));
  };
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  {
    TaskThread writer(counting);
    for (int task = 0; task < 5; ++task) {
      writer.post([&, task] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 - task));
        order.push_back(task);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }
  EXPECT_EQ(starts.load(), 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(threads.size(), 5u);
  for (const std::thread::id id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(TaskThread, AThreadThatCannotStartIsTheConstructorsFailure) {
  const ThreadStarter failing = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW(TaskThread{failing}, std::system_error);
}

}  // namespace task_thread_test
}  // namespace ormela::utils
