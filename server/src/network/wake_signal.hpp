#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

namespace ormela::server::network {

// Lets one coroutine sleep until another thread wakes it. The timer is touched only on the
// sleeper's executor (a strand or a single thread): a wake-up is posted there, so it lands after
// the sleeper's current step, and a wake-up that comes before the sleep is kept.
class WakeSignal : public std::enable_shared_from_this<WakeSignal> {
 public:
  explicit WakeSignal(const boost::asio::any_io_executor& executor) : timer_(executor) {}

  // Sleeps until `wake` (returns at once when a wake-up is pending). Call on the executor given.
  boost::asio::awaitable<void> sleep() {
    if (!pending_) {
      timer_.expires_at(boost::asio::steady_timer::time_point::max());
      co_await timer_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
    pending_ = false;
  }

  // Wakes the sleeper; callable from any thread.
  void wake() {
    boost::asio::post(timer_.get_executor(), [self = shared_from_this()] { self->fire(); });
  }

  // Wakes the sleeper from a thread that runs the sleeper's executor's context (a pool thread):
  // the wake-up is queued behind the running handler on that thread, and other threads take it
  // from there, so many wake-ups in a row cost no thread switch each.
  void wake_from_pool() {
    boost::asio::defer(timer_.get_executor(), [self = shared_from_this()] { self->fire(); });
  }

 private:
  void fire() {
    pending_ = true;
    timer_.cancel();
  }

  boost::asio::steady_timer timer_;
  bool pending_ = false;  // touched only on the sleeper's executor
};

}  // namespace ormela::server::network
