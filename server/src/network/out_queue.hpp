#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "network/out_queue_limits.hpp"
#include "network/outgoing_budget.hpp"
#include "network/out_sink.hpp"
#include "network/wake_batch.hpp"
#include "network/wake_signal.hpp"

namespace ormela::server::network {

// The queue of frames on their way to one connection: the game loop puts frames in without ever
// waiting, the connection's writer task takes them out. It holds only the encoded bytes (never the
// message itself), and a room broadcast hands every member the same frame. `Message` is the type
// of the messages whose frames it carries.
//
// Closing the sending side lets the writer write what is still queued and then end; closing the
// receiving side (the writer is gone) makes every later put fail.
//
// With a wake batch, a frame put into a waiting writer's queue wakes the writer only when the
// batch is flushed (the sender flushes once per round of sends); without one, at once.
//
// `Allocator` gives the room of the queued frames (a test's can run out).
template <class Message, class Allocator = std::allocator<Frame>>
class OutQueue final : public OutSink<Message> {
 public:
  using Item = Frame;

  // With a budget, every frame the queue holds is counted in it from the moment it goes in until
  // it is written or dropped.
  explicit OutQueue(const boost::asio::any_io_executor& executor, OutQueueLimits limits = {},
                    std::shared_ptr<WakeBatch> batch = nullptr, std::shared_ptr<OutgoingBudget> budget = nullptr,
                    const Allocator& allocator = Allocator())
      : limits_(limits),
        items_(allocator),
        wake_(std::make_shared<WakeSignal>(executor)),
        batch_(std::move(batch)),
        budget_(std::move(budget)) {}
  OutQueue(const boost::asio::any_io_executor& executor, std::size_t capacity)
      : OutQueue(executor, OutQueueLimits{capacity, kOutgoingQueueBytes}) {}

  // What a queue still holds when it goes leaves the budget with it.
  ~OutQueue() override {
    std::lock_guard lock(mutex_);
    drop_all();
  }

  OutQueue(const OutQueue&) = delete;
  OutQueue& operator=(const OutQueue&) = delete;

  // Whether one more message could go in: the queue is open, below its message count, and has
  // byte room for a message as large as the last one refused for its size (a message's size is
  // known only once it is built). Lets the game loop skip building a reply that would be dropped.
  bool has_room() const override {
    std::lock_guard lock(mutex_);
    if (sender_closed_ || receiver_closed_ || items_.size() >= limits_.messages) return false;
    return items_.empty() || bytes_ + last_refused_bytes_ <= limits_.bytes;
  }

  // Puts a frame at the back without waiting. Refused when the queue would hold more messages or
  // more bytes than its limits, its sending side was closed or its writer has gone; over budget
  // when the queue had room but the budget has not. Either way the frame is dropped. A frame larger
  // than the byte limit still goes into an empty queue. The budget counts the frame only once the
  // queue holds it: a push that finds no memory throws and leaves the budget as it was.
  PushResult push(const Frame& frame, MessageSource<Message>) override { return push_frame(frame); }
  bool try_push(Item item) { return push_frame(std::move(item)) == PushResult::kQueued; }
  PushResult push_frame(Item item) {
    const std::size_t size = item ? item->size() : 0;
    {
      std::lock_guard lock(mutex_);
      if (sender_closed_ || receiver_closed_ || items_.size() >= limits_.messages) return PushResult::kRefused;
      if (!items_.empty() && bytes_ + size > limits_.bytes) {
        last_refused_bytes_ = size;
        return PushResult::kRefused;
      }
      items_.push_back(std::move(item));
      if (budget_ && !budget_->try_add(items_.back())) {
        items_.pop_back();
        return PushResult::kOverBudget;
      }
      bytes_ += size;
      last_refused_bytes_ = 0;
    }
    ring(batch_.get());
    return PushResult::kQueued;
  }

  // No more messages will come; the writer drains the queue and then ends.
  void close_sender() override {
    {
      std::lock_guard lock(mutex_);
      sender_closed_ = true;
    }
    ring(nullptr);
  }

  // The writer has ended: later puts fail and what is queued is dropped.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    drop_all();
  }

  // What closes the connection when it is abandoned (the socket's close, run on its executor).
  void set_closer(std::function<void()> closer) {
    std::lock_guard lock(mutex_);
    closer_ = std::move(closer);
  }

  std::size_t bytes_waiting() const override {
    std::lock_guard lock(mutex_);
    return bytes_ + (writing_ ? writing_->size() : 0);
  }

  void for_each_held(utils::FunctionRef<void(const EncodedFrame&)> visit) const override {
    std::lock_guard lock(mutex_);
    if (writing_) visit(*writing_);
    for (const Item& item : items_) {
      if (item) visit(*item);
    }
  }

  // Drops what waits, takes no more and closes the connection; the writer wakes, finds nothing
  // and ends.
  void abandon() noexcept override {
    std::function<void()> closer;
    {
      std::lock_guard lock(mutex_);
      sender_closed_ = true;
      drop_all();
      closer = std::move(closer_);
    }
    ring(nullptr);
    if (!closer) return;
    try {
      closer();
    } catch (...) {
      // No memory to hand the close to the socket's executor: the socket closes when its reader
      // or its write's timeout ends it.
    }
  }

  // Waits for the next frame. Nothing once the sending side is closed and the queue is empty.
  // The frame handed out stays counted in the budget while it is written: asking for the next one
  // says that the last one was written (or given up). Call on the executor the queue was made with.
  boost::asio::awaitable<std::optional<Item>> pop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        release_writing();
        if (!items_.empty()) {
          Item item = std::move(items_.front());
          items_.pop_front();
          bytes_ -= item ? item->size() : 0;
          if (budget_) writing_ = item;
          co_return item;
        }
        if (sender_closed_) co_return std::nullopt;
        receiver_waiting_ = true;
      }
      co_await wake_->sleep();
    }
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  // Empties the queue and lets the frame being written go from the budget (its write is given
  // up), letting the budget know. Call with the mutex held.
  void drop_all() {
    release_writing();
    if (budget_) {
      for (const Item& item : items_) budget_->remove(item);
    }
    items_.clear();
    bytes_ = 0;
  }

  // The frame last handed to the writer leaves the budget. Call with the mutex held.
  void release_writing() {
    if (!writing_) return;
    budget_->remove(writing_);
    writing_ = nullptr;
  }

  // Wakes the writer when it waits for messages; once per wait. Through the batch when one is
  // given (the wake-up then waits for the batch's flush), else at once.
  void ring(WakeBatch* batch) {
    {
      std::lock_guard lock(mutex_);
      if (!receiver_waiting_) return;
      receiver_waiting_ = false;
    }
    if (batch != nullptr) {
      batch->add(wake_);
    } else {
      wake_->wake();
    }
  }

  const OutQueueLimits limits_;
  mutable std::mutex mutex_;
  std::deque<Item, Allocator> items_;
  Item writing_;  // the frame being written while it is counted in the budget; empty otherwise
  std::size_t bytes_ = 0;
  std::size_t last_refused_bytes_ = 0;  // the size of the last frame refused for lack of byte room
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
  bool receiver_waiting_ = false;
  std::shared_ptr<WakeSignal> wake_;
  const std::shared_ptr<WakeBatch> batch_;  // may be empty
  const std::shared_ptr<OutgoingBudget> budget_;  // may be empty
  std::function<void()> closer_;                  // may be empty
};

}  // namespace ormela::server::network
