#pragma once

// The bytes held by every connection's outgoing queue together (waiting or being written), with a
// frame that several queues hold (a room's update) counted once. A queue takes a frame into the
// count when the frame goes in, and lets it go once it is written or dropped, from whichever thread
// does that. Each frame carries its own count of queued copies, so adding and removing touch only
// that frame and one total: no lock and no table shared by every writer thread. The frame's first
// copy in and its last copy out change the total while the frame's count is marked busy, which
// keeps any other copy of that frame out meanwhile: the total never holds a frame twice, nor a
// frame that no queue holds once its last copy has gone.

#include <atomic>
#include <cstddef>
#include <thread>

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
  // Callable from any thread.
  bool try_add(const Frame& frame) {
    if (!frame) return true;
    std::atomic<std::size_t>& copies = frame->queued_copies();
    for (std::size_t seen = copies.load(std::memory_order_acquire);;) {
      if (seen == kBusy) {
        std::this_thread::yield();
        seen = copies.load(std::memory_order_acquire);
      } else if (seen > 0) {
        if (copies.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) return true;
      } else if (copies.compare_exchange_weak(seen, kBusy, std::memory_order_acq_rel)) {
        const bool fits = add_bytes(frame->size());
        copies.store(fits ? 1 : 0, std::memory_order_release);
        return fits;
      }
    }
  }

  // A queue let one copy of the frame go (written or dropped); the last one out takes its bytes
  // from the total.
  void remove(const Frame& frame) {
    if (!frame) return;
    std::atomic<std::size_t>& copies = frame->queued_copies();
    for (std::size_t seen = copies.load(std::memory_order_acquire);;) {
      if (seen == kBusy) {
        std::this_thread::yield();
        seen = copies.load(std::memory_order_acquire);
      } else if (seen > 1) {
        if (copies.compare_exchange_weak(seen, seen - 1, std::memory_order_acq_rel)) return;
      } else if (seen == 0) {
        return;  // not counted: nothing to give back
      } else if (copies.compare_exchange_weak(seen, kBusy, std::memory_order_acq_rel)) {
        bytes_.fetch_sub(frame->size(), std::memory_order_relaxed);
        copies.store(0, std::memory_order_release);
        return;
      }
    }
  }

  std::size_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  // A frame's count while its first copy comes in or its last goes out.
  static constexpr std::size_t kBusy = static_cast<std::size_t>(-1);

  // Adds `size` to the total when it stays within the limit.
  bool add_bytes(std::size_t size) {
    std::size_t total = bytes_.load(std::memory_order_relaxed);
    do {
      if (size > limit_ || total > limit_ - size) return false;
    } while (!bytes_.compare_exchange_weak(total, total + size, std::memory_order_relaxed));
    return true;
  }

  const std::size_t limit_;
  std::atomic<std::size_t> bytes_{0};
};

}  // namespace ormela::server::network
