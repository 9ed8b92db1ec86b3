#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace ormela::net {

// Room for commands waiting for the game loop; connection tasks wait while it is full.
inline constexpr std::size_t kCommandQueueCapacity = 4096;

// The one queue from the connection tasks to the game loop: many senders, one receiver, bounded.
// Senders wait for room; the game loop only ever takes what is ready, never waits.
template <class Command>
class CommandQueue {
 public:
  explicit CommandQueue(const boost::asio::any_io_executor& executor,
                        std::size_t capacity = kCommandQueueCapacity)
      : channel_(executor, capacity) {}

  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Queues a command, waiting while the queue is full. False when the queue has been closed (the
  // command is then dropped).
  boost::asio::awaitable<bool> send(Command command) {
    auto [ec] = co_await channel_.async_send(boost::system::error_code{}, std::move(command),
                                             boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) co_return false;
    queued_.fetch_add(1, std::memory_order_acq_rel);
    co_return true;
  }

  // Applies `apply` to the commands that were queued when the call began, in queue order, but to
  // no more than `limit` of them; commands that arrive meanwhile wait for the next call, so a
  // flood of senders cannot keep the caller draining. Returns how many were applied.
  template <class Apply>
  std::size_t drain(Apply&& apply, std::size_t limit = kCommandQueueCapacity) {
    const std::size_t ready = std::min(queued_.load(std::memory_order_acquire), limit);
    std::size_t applied = 0;
    while (applied < ready &&
           channel_.try_receive([&](boost::system::error_code, Command command) { apply(std::move(command)); })) {
      ++applied;
    }
    queued_.fetch_sub(applied, std::memory_order_acq_rel);
    return applied;
  }

  // Ends the queue: senders waiting for room are released and every later send fails.
  void close() {
    channel_.cancel();
    channel_.close();
  }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Command)> channel_;
  // Commands whose send has completed and that have not been drained yet.
  std::atomic<std::size_t> queued_{0};
};

}  // namespace ormela::net
