#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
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
// How long each round waited for the pool tells the sender how far behind it the pool is.
class WakeBatch final : public WriterWakeups {
 public:
  using Clock = std::chrono::steady_clock;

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
    const Clock::time_point handed_over = Clock::now();
    lag_->hand_over(handed_over);
    try {
      boost::asio::post(pool_, [batch = std::move(batch), lag = lag_, handed_over] {
        for (const std::shared_ptr<WakeSignal>& signal : batch) signal->wake_from_pool();
        lag->passed_on(handed_over, Clock::now());
      });
    } catch (...) {
      lag_->passed_on(handed_over, handed_over);
      throw;
    }
  }

  // The longest a round waited in the pool, from its hand-over until it was passed on, since the
  // last call; a round still waiting counts until `now`. The pool reaches a round only once it has
  // run the work queued before it (other sockets' reads and writes), so this is how far behind
  // the sender the pool has been.
  Clock::duration take_lag(Clock::time_point now) override { return lag_->take(now); }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  boost::asio::any_io_executor pool_;
  // The hand-overs still waiting for the pool (oldest first) and the
  // longest wait of those passed on since the last look; shared with the posted work, which may
  // outlive the batch.
  class Lag {
   public:
    void hand_over(Clock::time_point at) {
      std::lock_guard lock(mutex_);
      waiting_.push_back(at);
    }
    void passed_on(Clock::time_point handed_over, Clock::time_point at) noexcept {
      std::lock_guard lock(mutex_);
      const auto found = std::find(waiting_.begin(), waiting_.end(), handed_over);
      if (found != waiting_.end()) waiting_.erase(found);
      longest_ = std::max(longest_, at - handed_over);
    }
    Clock::duration take(Clock::time_point now) {
      std::lock_guard lock(mutex_);
      Clock::duration lag = std::exchange(longest_, Clock::duration::zero());
      if (!waiting_.empty()) lag = std::max(lag, now - waiting_.front());
      return lag;
    }

   private:
    std::mutex mutex_;
    std::deque<Clock::time_point> waiting_;
    Clock::duration longest_{};
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WakeSignal>> pending_;
  std::shared_ptr<Lag> lag_ = std::make_shared<Lag>();
};

}  // namespace ormela::server::network
