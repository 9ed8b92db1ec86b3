#pragma once

// An outgoing queue for tests: keeps a copy of every message put in (and its frame), so a test can
// look at the messages themselves rather than their bytes. A server message's frame must hold
// exactly that message's encoding; the test fails otherwise.

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>
#include <variant>
#include <utility>
#include <vector>

#include "network/out_queue_limits.hpp"
#include "network/out_sink.hpp"

namespace ormela::testing_support {

template <class Message>
class RecordingQueue final : public server::network::OutSink<Message> {
 public:
  explicit RecordingQueue(std::size_t capacity = server::network::kOutgoingQueueCapacity) : capacity_(capacity) {}

  bool has_room() const override { return !sender_closed_ && !receiver_closed_ && messages_.size() < capacity_; }
  server::network::PushResult push(const server::network::Frame& frame,
                                   server::network::MessageSource<Message> message) override {
    if (!has_room()) return server::network::PushResult::kRefused;
    messages_.push_back(message.get());
    if constexpr (std::is_same_v<Message, ServerMessage>) {
      // A frame written straight from the world must hold exactly the message's encoding.
      const EncodeResult encoded = encode_server_message(messages_.back());
      const auto* bytes = std::get_if<EncodedMessage>(&encoded);
      EXPECT_TRUE(frame != nullptr && bytes != nullptr && *bytes == *frame) << "a frame does not encode its message";
    }
    frames_.push_back(frame);
    return server::network::PushResult::kQueued;
  }
  void close_sender() override { sender_closed_ = true; }
  // As when the writer has gone: later puts fail.
  void close_receiver() { receiver_closed_ = true; }

  std::size_t size() const { return messages_.size(); }
  bool sender_closed() const { return sender_closed_; }
  const std::vector<Message>& messages() const { return messages_; }
  const std::vector<server::network::Frame>& frames() const { return frames_; }
  // Everything queued so far, leaving the queue empty.
  std::vector<Message> take() {
    frames_.clear();
    return std::exchange(messages_, {});
  }

 private:
  std::size_t capacity_;
  std::vector<Message> messages_;
  std::vector<server::network::Frame> frames_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace ormela::testing_support
