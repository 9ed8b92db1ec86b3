#include "frame_pool.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace ormela {

std::shared_ptr<FramePool> FramePool::create(FramePoolLimits limits) {
  return std::shared_ptr<FramePool>(new FramePool(limits));
}

namespace {

// The class of a buffer with `capacity` (at least 1) bytes: the position of its highest set bit.
std::size_t size_class_of(std::size_t capacity) { return static_cast<std::size_t>(std::bit_width(capacity)) - 1; }

}  // namespace

std::vector<std::uint8_t> FramePool::pop(std::size_t size_class, std::size_t index) {
  std::vector<std::vector<std::uint8_t>>& held = free_[size_class];
  std::vector<std::uint8_t> bytes = std::move(held[index]);
  if (index + 1 != held.size()) held[index] = std::move(held.back());
  held.pop_back();
  if (held.empty()) classes_held_ &= ~(std::uint64_t{1} << size_class);
  --free_buffers_;
  free_bytes_ -= bytes.capacity();
  return bytes;
}

std::vector<std::uint8_t> FramePool::take(std::size_t room) {
  {
    std::lock_guard lock(mutex_);
    const std::size_t own = size_class_of(std::max<std::size_t>(room, 1));
    // In the request's own class only some buffers fit: the smallest fitting one of the last few.
    const std::vector<std::vector<std::uint8_t>>& same = free_[own];
    std::size_t best = same.size();
    for (std::size_t looked = 0; looked < kFramePoolFitCandidates && looked < same.size(); ++looked) {
      const std::size_t i = same.size() - 1 - looked;
      const std::size_t capacity = same[i].capacity();
      if (capacity >= room && (best == same.size() || capacity < same[best].capacity())) best = i;
    }
    if (best != same.size()) return pop(own, best);
    // Every buffer of a higher class fits: the lowest class that holds one.
    const std::uint64_t above = own + 1 < kFramePoolClasses ? classes_held_ >> (own + 1) : 0;
    if (above != 0) {
      const std::size_t size_class = own + 1 + static_cast<std::size_t>(std::countr_zero(above));
      return pop(size_class, free_[size_class].size() - 1);
    }
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(room);
  return bytes;
}

// A shared frame's buffer and the pool it goes back to, made with its reference count in one
// allocation (a frame is shared on every send of a broadcast or reply, so this is on the hot path).
struct FramePool::Held {
  EncodedFrame frame;
  std::weak_ptr<FramePool> pool;
  Held(std::vector<std::uint8_t>&& b, std::weak_ptr<FramePool>&& p) : frame(std::move(b)), pool(std::move(p)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (std::shared_ptr<FramePool> alive = pool.lock()) alive->give_back(std::move(static_cast<EncodedMessage&>(frame)));
  }
};

SharedEncodedMessage FramePool::share(std::vector<std::uint8_t> bytes) {
  auto held = std::make_shared<Held>(std::move(bytes), weak_from_this());
  const EncodedFrame* frame = &held->frame;
  return SharedEncodedMessage(std::move(held), frame);
}

void FramePool::give_back(std::vector<std::uint8_t>&& bytes) {
  const std::size_t capacity = bytes.capacity();
  if (capacity == 0) return;
  std::lock_guard lock(mutex_);
  if (free_buffers_ >= limits_.buffers || capacity > limits_.bytes - free_bytes_) return;
  const std::size_t size_class = size_class_of(capacity);
  free_[size_class].push_back(std::move(bytes));
  classes_held_ |= std::uint64_t{1} << size_class;
  ++free_buffers_;
  free_bytes_ += capacity;
}

std::size_t FramePool::pooled_buffers() const {
  std::lock_guard lock(mutex_);
  return free_buffers_;
}

std::size_t FramePool::pooled_bytes() const {
  std::lock_guard lock(mutex_);
  return free_bytes_;
}

}  // namespace ormela
