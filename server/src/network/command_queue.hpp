#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <memory>
#include <vector>

#include "network/wake_signal.hpp"

namespace ormela::net {

// Room for commands waiting for the game loop; connection tasks wait while it is full.
inline constexpr std::size_t kCommandQueueCapacity = 4096;

// The one queue from the connection tasks to the game loop: many senders, one receiver, bounded.
// Senders wait for room; the game loop only ever takes what is ready, never waits.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(std::size_t capacity = kCommandQueueCapacity) : capacity_(capacity) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a command, waiting while the queue is full. False when the queue has been closed (the
  // command is then dropped). The caller's executor must run one step at a time (a strand).
  boost::asio::awaitable<bool> send(Command command) {
    std::shared_ptr<WakeSignal> wake;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (closed_) co_return false;
        if (items_.size() < capacity_) {
          items_.push_back(std::move(command));
          co_return true;
        }
        if (!wake) wake = std::make_shared<WakeSignal>(co_await boost::asio::this_coro::executor);
        waiting_senders_.push_back(wake);
      }
      // Woken when the receiver frees room (or the queue closes); then look again.
      co_await wake->sleep();
    }
  }

  // Applies `apply` to the commands that were queued when the call began, in queue order, but to
  // no more than `limit` of them; commands that arrive meanwhile wait for the next call, so a
  // flood of senders cannot keep the caller draining. Returns how many were applied.
  template <class Apply>
  std::size_t drain(Apply&& apply, std::size_t limit = kCommandQueueCapacity) {
    batch_.clear();
    {
      std::lock_guard lock(mutex_);
      const std::size_t count = std::min(items_.size(), limit);
      for (std::size_t i = 0; i < count; ++i) {
        batch_.push_back(std::move(items_.front()));
        items_.pop_front();
      }
    }
    const std::size_t taken = batch_.size();
    wake_senders(taken);
    for (Command& command : batch_) apply(std::move(command));
    batch_.clear();
    return taken;
  }

  // Ends the queue: senders waiting for room are released and every later send fails.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_senders(static_cast<std::size_t>(-1));
  }

 private:
  // Wakes up to `count` waiting senders, oldest first.
  void wake_senders(std::size_t count) {
    std::vector<std::shared_ptr<WakeSignal>> woken;
    {
      std::lock_guard lock(mutex_);
      while (count-- > 0 && !waiting_senders_.empty()) {
        woken.push_back(std::move(waiting_senders_.front()));
        waiting_senders_.pop_front();
      }
    }
    for (auto& wake : woken) wake->wake();
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::deque<Command> items_;
  bool closed_ = false;
  // Senders waiting for room, oldest first.
  std::deque<std::shared_ptr<WakeSignal>> waiting_senders_;
  // The receiver's batch, kept to reuse its storage.
  std::vector<Command> batch_;
};

}  // namespace ormela::net
