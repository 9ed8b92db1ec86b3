#include "utils/task_thread.hpp"

#include <utility>

namespace ormela::utils {

TaskThread::TaskThread(const ThreadStarter& start_thread) : thread_(utils::start_thread(start_thread, [this] { run(); })) {}

TaskThread::~TaskThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void TaskThread::post(std::function<void()> task) {
  {
    std::unique_lock lock(mutex_);
    // One task waits at most: a later one waits here for the thread to take it.
    ready_.wait(lock, [this] { return !next_; });
    next_ = std::move(task);
  }
  ready_.notify_all();
}

void TaskThread::run() noexcept {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || next_; });
      if (!next_) return;
      task = std::move(next_);
      next_ = nullptr;
    }
    ready_.notify_all();
    task();
  }
}

}  // namespace ormela::utils
