#pragma once

// What the game loop sees of a connection's outgoing queue: a place to put messages without ever
// waiting, and a way to say that no more will come. The queue itself, with the writer task's side
// of it, lives in out_queue.hpp.

#include <cstdint>
#include <memory>
#include <vector>

namespace ormela::net {

// One message as it goes out: its encoded bytes, shared by every connection it is sent to.
using Frame = std::shared_ptr<const std::vector<std::uint8_t>>;

// The bytes of a frame, as one shared value.
inline Frame make_frame(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

template <class Message>
class OutSink {
 public:
  virtual ~OutSink() = default;

  // Whether one more message could go in, as far as can be told before it is built.
  virtual bool has_room() const = 0;
  // Puts a message at the back without waiting: `frame` is its encoding (shared by every receiver),
  // `message` the message it encodes, valid only during the call. False when the message is
  // dropped: the queue is full, its sending side was closed or its writer has gone.
  virtual bool try_push(const Frame& frame, const Message& message) = 0;
  // No more messages will come; the writer drains the queue and then ends.
  virtual void close_sender() = 0;
};

}  // namespace ormela::net
