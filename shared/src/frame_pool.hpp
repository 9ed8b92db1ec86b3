#pragma once

// Reusable buffers for encoded messages. Fresh memory is costly (every new page is faulted in and
// zeroed), so the buffer of a frame that every holder has let go of comes back to its pool, its
// room intact, and a later message is written into it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "messages.hpp"

namespace ormela {

// The pool keeps at most this many buffers, and at most this much room in all; a buffer that does
// not fit is freed.
inline constexpr std::size_t kFramePoolBuffers = 256;
inline constexpr std::size_t kFramePoolBytes = 64 * 1024 * 1024;

struct FramePoolLimits {
  std::size_t buffers = kFramePoolBuffers;
  std::size_t bytes = kFramePoolBytes;
};

// Safe to use from any thread: frames are let go on the connections' writer threads.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  static std::shared_ptr<FramePool> create(FramePoolLimits limits = {});

  // An empty buffer with room for at least `room` bytes: the smallest pooled one that is large
  // enough, else a new one.
  std::vector<std::uint8_t> take(std::size_t room);

  // The bytes as one frame shared by all its receivers; once the last of them lets go, the buffer
  // returns to this pool (or is freed when the pool is gone or full).
  SharedEncodedMessage share(std::vector<std::uint8_t> bytes);

  // Buffers and bytes of room held now.
  std::size_t pooled_buffers() const;
  std::size_t pooled_bytes() const;

 private:
  explicit FramePool(FramePoolLimits limits) : limits_(limits) {}
  struct Held;  // a shared frame's buffer, given back when its last holder lets go
  void give_back(std::vector<std::uint8_t>&& bytes);

  const FramePoolLimits limits_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> free_;
  std::size_t free_bytes_ = 0;
};

}  // namespace ormela
