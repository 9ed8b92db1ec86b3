#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "utils/thread_start.hpp"

namespace ormela::utils {

// One thread kept for work handed to it a task at a time: started once, while start-up can still
// fail cleanly, rather than for each task, when a system short of memory or threads might not
// start it (or, short of memory, end the process as the thread's allocator state is set up).
class TaskThread {
 public:
  // Starts the thread through `start_thread`; throws as that does when it cannot.
  explicit TaskThread(const ThreadStarter& start_thread = {});
  // Lets the task under way end, then ends the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Runs `task` on the thread once the tasks handed over before it have ended; returns at once.
  // The task must not throw. Throws std::bad_alloc when the task cannot be kept.
  void post(std::function<void()> task);

 private:
  void run() noexcept;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::function<void()> next_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ormela::utils
