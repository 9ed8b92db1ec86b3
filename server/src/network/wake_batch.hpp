#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "network/out_sink.hpp"
#include "network/wake_signal.hpp"

namespace ormela::server::network {

// The writer wake-ups of one round of sends (a tick's replies, a tick's broadcast), handed to the
// socket threads in one go. Waking each writer on its own as its frame is queued costs the sending
// thread one cross-thread post, and the kernel a thread wake-up, per connection; collected here,
// the round costs one post, and a pool thread passes the wake-ups on to the writers' strands.
//
// `add` and `flush` are called by the sending side (the game loop); the wake-ups themselves run
// on the pool. A writer whose connection closed before the flush is woken for nothing: harmless.
class WakeBatch final : public WriterWakeups {
 public:
  explicit WakeBatch(boost::asio::any_io_executor pool) : pool_(std::move(pool)) {}

  // Queues a wake-up until the next flush.
  void add(std::shared_ptr<WakeSignal> signal) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(signal));
  }

  // Passes every queued wake-up to the pool in one post.
  void flush() override {
    std::vector<std::shared_ptr<WakeSignal>> batch;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      batch.swap(pending_);
      pending_.reserve(batch.size());
    }
    boost::asio::post(pool_, [batch = std::move(batch)] {
      for (const std::shared_ptr<WakeSignal>& signal : batch) signal->wake_from_pool();
    });
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  boost::asio::any_io_executor pool_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WakeSignal>> pending_;
};

}  // namespace ormela::server::network
