#pragma once

// What the game loop sees of a connection's outgoing queue: a place to put messages without ever
// waiting, and a way to say that no more will come. The queue itself, with the writer task's side
// of it, lives in out_queue.hpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "messages.hpp"
#include "utils/function_ref.hpp"

namespace ormela::server::network {

// One message as it goes out: its encoded bytes, shared by every connection it is sent to.
using Frame = SharedEncodedMessage;

// The bytes of a frame, as one shared value.
inline Frame make_frame(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const EncodedFrame>(std::move(bytes));
}

// The message a frame encodes, for a queue that keeps messages rather than bytes (tests): either
// the message itself or a way to build it, called only when such a queue asks. Senders that write
// a frame straight from the world never build the message otherwise. Valid only during the call
// it is passed to.
template <class Message>
class MessageSource {
 public:
  MessageSource(const Message& message) : message_(&message) {}  // NOLINT(google-explicit-constructor)
  explicit MessageSource(utils::FunctionRef<Message()> build) : build_(build) {}

  Message get() const { return message_ != nullptr ? *message_ : (*build_)(); }

 private:
  const Message* message_ = nullptr;
  std::optional<utils::FunctionRef<Message()>> build_;
};

// Writer wake-ups held back by the outgoing queues until the sender is done with a round of
// sends (see WakeBatch); `flush` hands them all to the writers. `take_lag` tells how far the
// threads that run the writers were behind the sender since it last asked: the longest a round of
// wake-ups waited from its hand-over until it was passed on (a round still waiting counts as
// waiting until `now`). Unknown: zero.
class WriterWakeups {
 public:
  virtual ~WriterWakeups() = default;
  virtual void flush() = 0;
  virtual std::chrono::steady_clock::duration take_lag(std::chrono::steady_clock::time_point) { return {}; }
};

// What became of a message offered to an outgoing queue.
enum class PushResult {
  kQueued,
  kRefused,     // the queue itself would not take it: full, its sending side closed or its writer gone
  kOverBudget,  // the queue had room, but the frame does not fit the bound on all queues together
};

template <class Message>
class OutSink {
 public:
  virtual ~OutSink() = default;

  // Whether one more message could go in, as far as can be told before it is built.
  virtual bool has_room() const = 0;
  // Puts a message at the back without waiting: `frame` is its encoding (shared by every receiver),
  // `message` the message it encodes. Anything but kQueued drops the message. The queue's own
  // limits are checked before the bound on all queues, so a frame it refuses never asks for room.
  virtual PushResult push(const Frame& frame, MessageSource<Message> message) = 0;
  // No more messages will come; the writer drains the queue and then ends.
  virtual void close_sender() = 0;
  // The bytes of the messages waiting to be written, the one being written included.
  virtual std::size_t bytes_waiting() const { return 0; }
  // Hands `visit` each frame copy the queue holds (the one being written included), while no copy
  // comes or goes: what the bound on all queues together ranks the connections by.
  virtual void for_each_held(utils::FunctionRef<void(const EncodedFrame&)> /*visit*/) const {}
  // The connection has fallen too far behind or has gone: what waits (and the frame being written)
  // is dropped at once, no more messages will come and the connection is closed.
  virtual void abandon() { close_sender(); }
};

}  // namespace ormela::server::network
