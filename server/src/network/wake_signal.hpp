#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <mutex>

namespace ormela::server::network {

// Lets one coroutine sleep until another thread wakes it; a wake-up that comes before the sleep is
// kept. The sleeper waits on a timer that a wake-up cancels, so its completion is made when the
// sleep begins: a wake-up allocates nothing and cannot fail for want of memory, and may come from a
// path that must not throw. The timer is touched under the signal's own lock; the sleeper resumes
// on its own executor (a strand or a single thread), after the step that woke it.
class WakeSignal : public std::enable_shared_from_this<WakeSignal> {
 public:
  struct NothingOnWaiting {
    void operator()() const noexcept {}
  };

  explicit WakeSignal(const boost::asio::any_io_executor& executor) : timer_(executor) {}

  // Sleeps until `wake` (returns at once when a wake-up is pending). Call on the executor given.
  // `on_waiting` runs once the wait is in place, before anything can end it, so whatever it lists
  // for a waker to find can be woken without a further allocation; it must not throw. The sleep
  // throws only before `on_waiting` runs (no memory for the wait).
  template <class OnWaiting = NothingOnWaiting>
  boost::asio::awaitable<void> sleep(OnWaiting on_waiting = {}) {
    if (take_pending()) co_return;
    const auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
    co_await boost::asio::async_initiate<decltype(token), void(boost::system::error_code)>(
        [this, &on_waiting](auto handler) {
          {
            // Under the lock, a wake-up either came before (the wait then ends at once) or finds
            // the wait in place to cancel.
            std::lock_guard lock(mutex_);
            timer_.expires_at(pending_ ? boost::asio::steady_timer::time_point::min()
                                       : boost::asio::steady_timer::time_point::max());
            timer_.async_wait(std::move(handler));
          }
          on_waiting();
        },
        token);
    take_pending();
  }

  // Wakes the sleeper; callable from any thread, allocates nothing.
  void wake() noexcept {
    std::lock_guard lock(mutex_);
    pending_ = true;
    timer_.cancel();
  }

  // Wakes the sleeper from a thread that runs the sleeper's executor's context (a pool thread):
  // the wake-up is queued behind the running handler on that thread, and other threads take it
  // from there, so many wake-ups in a row cost no thread switch each.
  void wake_from_pool() {
    boost::asio::defer(timer_.get_executor(), [self = shared_from_this()] { self->wake(); });
  }

 private:
  bool take_pending() {
    std::lock_guard lock(mutex_);
    const bool was = pending_;
    pending_ = false;
    return was;
  }

  std::mutex mutex_;
  boost::asio::steady_timer timer_;
  bool pending_ = false;
};

}  // namespace ormela::server::network
