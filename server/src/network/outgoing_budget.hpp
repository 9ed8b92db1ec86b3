#pragma once

// The bytes held by every connection's outgoing queue together (waiting or being written), with a
// frame that several queues hold (a room's update) counted once. A queue takes a frame into the
// count when the frame goes in, and lets it go once it is written or dropped, from whichever thread
// does that. Each frame carries its own count of queued copies, so adding and removing touch only
// that frame and one total: no lock and no table shared by every writer thread.

#include <atomic>
#include <cstddef>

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

  // Counts one more queued copy of the frame when the total stays within the limit: a frame some
  // queue holds already costs nothing more. False, and nothing counted, when it does not fit.
  // Copies are added by one thread at a time (the sender); they may be removed from any thread.
  bool try_add(const Frame& frame) {
    if (!frame) return true;
    std::atomic<std::size_t>& copies = frame->queued_copies();
    if (copies.fetch_add(1, std::memory_order_acq_rel) > 0) return true;
    const std::size_t size = frame->size();
    std::size_t total = bytes_.load(std::memory_order_relaxed);
    do {
      if (size > limit_ || total > limit_ - size) {
        copies.fetch_sub(1, std::memory_order_acq_rel);  // no other queue holds it: nothing to give back
        return false;
      }
    } while (!bytes_.compare_exchange_weak(total, total + size, std::memory_order_relaxed));
    return true;
  }

  // A queue let one copy of the frame go (written or dropped); the last one out takes its bytes
  // from the total.
  void remove(const Frame& frame) {
    if (!frame) return;
    if (frame->queued_copies().fetch_sub(1, std::memory_order_acq_rel) == 1) {
      bytes_.fetch_sub(frame->size(), std::memory_order_relaxed);
    }
  }

  // Whether the one queue asking is the only one holding the frame: dropping its copy frees the
  // frame's bytes.
  static bool held_alone(const Frame& frame) {
    return frame && frame->queued_copies().load(std::memory_order_acquire) == 1;
  }

  std::size_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> bytes_{0};
};

}  // namespace ormela::server::network
