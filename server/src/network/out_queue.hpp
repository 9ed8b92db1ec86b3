#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "network/out_sink.hpp"
#include "network/wake_signal.hpp"

namespace ormela::net {

// Room for messages waiting to be written to one client.
inline constexpr std::size_t kOutgoingQueueCapacity = 256;

// The queue of messages on their way to one connection: the game loop puts messages in without
// ever waiting, the connection's writer task takes them out. Messages are held as shared immutable
// values, so a room broadcast hands every member the same message.
//
// Closing the sending side lets the writer write what is still queued and then end; closing the
// receiving side (the writer is gone) makes every later put fail.
template <class Message>
class OutQueue final : public OutSink<Message> {
 public:
  using Item = typename OutSink<Message>::Item;

  explicit OutQueue(const boost::asio::any_io_executor& executor,
                    std::size_t capacity = kOutgoingQueueCapacity)
      : capacity_(capacity), wake_(std::make_shared<WakeSignal>(executor)) {}

  OutQueue(const OutQueue&) = delete;
  OutQueue& operator=(const OutQueue&) = delete;

  // Puts a message at the back without waiting. False when the queue is full, its sending side
  // was closed or its writer has gone; the message is then dropped.
  bool try_push(Item item) override {
    {
      std::lock_guard lock(mutex_);
      if (sender_closed_ || receiver_closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(item));
    }
    ring();
    return true;
  }

  // No more messages will come; the writer drains the queue and then ends.
  void close_sender() override {
    {
      std::lock_guard lock(mutex_);
      sender_closed_ = true;
    }
    ring();
  }

  // The writer has ended: later puts fail and what is queued is dropped.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    items_.clear();
  }

  // Waits for the next message. Nothing once the sending side is closed and the queue is empty.
  // Call on the executor the queue was made with.
  boost::asio::awaitable<std::optional<Item>> pop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!items_.empty()) {
          Item item = std::move(items_.front());
          items_.pop_front();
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

 private:
  // Wakes the writer when it waits for messages; once per wait.
  void ring() {
    {
      std::lock_guard lock(mutex_);
      if (!receiver_waiting_) return;
      receiver_waiting_ = false;
    }
    wake_->wake();
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Item> items_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
  bool receiver_waiting_ = false;
  std::shared_ptr<WakeSignal> wake_;
};

}  // namespace ormela::net
