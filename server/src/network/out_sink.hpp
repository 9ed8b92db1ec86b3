#pragma once

// What the game loop sees of a connection's outgoing queue: a place to put messages without ever
// waiting, and a way to say that no more will come. The queue itself, with the writer task's side
// of it, lives in out_queue.hpp.

#include <memory>

namespace ormela::net {

template <class Message>
class OutSink {
 public:
  using Item = std::shared_ptr<const Message>;

  virtual ~OutSink() = default;

  // Puts a message at the back without waiting. False when the message is dropped: the queue is
  // full, its sending side was closed or its writer has gone.
  virtual bool try_push(Item item) = 0;
  // No more messages will come; the writer drains the queue and then ends.
  virtual void close_sender() = 0;
};

}  // namespace ormela::net
