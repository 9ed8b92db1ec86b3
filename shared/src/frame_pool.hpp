#pragma once

// Reusable buffers for encoded messages. Fresh memory is costly (every new page is faulted in and
// zeroed), so the buffer of a frame that every holder has let go of comes back to its pool, its
// room intact, and a later message is written into it. The bytes of its last message are left in
// place: a MsgpackWriter given the buffer writes over them, where emptying it would have the next
// writer zero that room again before using it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "messages.hpp"

namespace ormela {

// The pool keeps at most this many buffers, and at most this much room in all; a buffer that does
// not fit is freed. A tick at 1,000 clients sends about a thousand frames (one per watched area,
// plus replies); the count leaves room for two ticks of them still in the writers' hands, and the
// byte limit bounds what an idle pool holds whatever the frames' sizes.
inline constexpr std::size_t kFramePoolBuffers = 2048;
inline constexpr std::size_t kFramePoolBytes = 64 * 1024 * 1024;

// Pooled buffers are filed by size class: class c holds capacities in [2^c, 2^(c+1)).
inline constexpr std::size_t kFramePoolClasses = 64;
// How many buffers of a request's own class are looked at for one large enough; the classes above
// it always fit.
inline constexpr std::size_t kFramePoolFitCandidates = 4;

struct FramePoolLimits {
  std::size_t buffers = kFramePoolBuffers;
  std::size_t bytes = kFramePoolBytes;
};

// Safe to use from any thread: frames are let go on the connections' writer threads.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  static std::shared_ptr<FramePool> create(FramePoolLimits limits = {});

  // A buffer with room for at least `room` bytes, to be written from its start (by a
  // MsgpackWriter): a pooled one of the smallest size class that has one large enough (in the
  // request's own class, the smallest of the last few given back), holding its last message's
  // bytes, else a new, empty one. Constant time, whatever the pool holds.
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

  std::vector<std::uint8_t> pop(std::size_t size_class, std::size_t index);

  const FramePoolLimits limits_;
  mutable std::mutex mutex_;
  std::array<std::vector<std::vector<std::uint8_t>>, kFramePoolClasses> free_;
  std::uint64_t classes_held_ = 0;  // bit c is set while class c holds a buffer
  std::size_t free_buffers_ = 0;
  std::size_t free_bytes_ = 0;
};

}  // namespace ormela
