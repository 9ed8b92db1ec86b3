#pragma once

// The bytes waiting in every connection's outgoing queue together, with a frame that several
// queues hold (a room's update) counted once. The game loop asks before it queues a frame whether
// the frame still fits; the queues add a frame when it goes in and take it away when it is written
// or dropped, from whichever thread does that.

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "network/out_sink.hpp"

namespace ormela::server::network {

// All outgoing queues together hold at most this many bytes.
inline constexpr std::size_t kAllOutgoingQueuesBytes = std::size_t{512} * 1024 * 1024;

class OutgoingBudget {
 public:
  explicit OutgoingBudget(std::size_t limit = kAllOutgoingQueuesBytes) : limit_(limit) {}

  OutgoingBudget(const OutgoingBudget&) = delete;
  OutgoingBudget& operator=(const OutgoingBudget&) = delete;

  std::size_t limit() const { return limit_; }

  // Whether one more queued copy of the frame keeps the total within the limit: a frame some
  // queue holds already costs nothing more.
  bool fits(const Frame& frame) const {
    if (!frame) return true;
    std::lock_guard lock(mutex_);
    return copies_.contains(frame.get()) || bytes_ + frame->size() <= limit_;
  }

  // A queue took a copy of the frame in, or let one go.
  void add(const Frame& frame) {
    if (!frame) return;
    std::lock_guard lock(mutex_);
    if (++copies_[frame.get()] == 1) bytes_ += frame->size();
  }
  void remove(const Frame& frame) {
    if (!frame) return;
    std::lock_guard lock(mutex_);
    const auto it = copies_.find(frame.get());
    if (it == copies_.end()) return;
    if (--it->second == 0) {
      bytes_ -= frame->size();
      copies_.erase(it);
    }
  }

  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  // Queued copies by frame: a frame's bytes stay valid while any queue holds a copy, so its
  // address names it for as long as it is counted here.
  std::unordered_map<const void*, std::size_t> copies_;
  std::size_t bytes_ = 0;
};

}  // namespace ormela::server::network
