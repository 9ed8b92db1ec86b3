#include "frame_pool.hpp"

#include <utility>

namespace ormela {

std::shared_ptr<FramePool> FramePool::create(FramePoolLimits limits) {
  return std::shared_ptr<FramePool>(new FramePool(limits));
}

std::vector<std::uint8_t> FramePool::take(std::size_t room) {
  {
    std::lock_guard lock(mutex_);
    std::size_t best = free_.size();
    for (std::size_t i = 0; i < free_.size(); ++i) {
      const std::size_t capacity = free_[i].capacity();
      if (capacity >= room && (best == free_.size() || capacity < free_[best].capacity())) best = i;
    }
    if (best != free_.size()) {
      std::vector<std::uint8_t> bytes = std::move(free_[best]);
      free_[best] = std::move(free_.back());
      free_.pop_back();
      free_bytes_ -= bytes.capacity();
      return bytes;
    }
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(room);
  return bytes;
}

// A shared frame's buffer and the pool it goes back to, made with its reference count in one
// allocation (a frame is shared on every send of a broadcast or reply, so this is on the hot path).
struct FramePool::Held {
  std::vector<std::uint8_t> bytes;
  std::weak_ptr<FramePool> pool;
  Held(std::vector<std::uint8_t>&& b, std::weak_ptr<FramePool>&& p) : bytes(std::move(b)), pool(std::move(p)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (std::shared_ptr<FramePool> alive = pool.lock()) alive->give_back(std::move(bytes));
  }
};

SharedEncodedMessage FramePool::share(std::vector<std::uint8_t> bytes) {
  auto held = std::make_shared<Held>(std::move(bytes), weak_from_this());
  const EncodedMessage* frame = &held->bytes;
  return SharedEncodedMessage(std::move(held), frame);
}

void FramePool::give_back(std::vector<std::uint8_t>&& bytes) {
  bytes.clear();
  const std::size_t capacity = bytes.capacity();
  if (capacity == 0) return;
  std::lock_guard lock(mutex_);
  if (free_.size() >= limits_.buffers || capacity > limits_.bytes - free_bytes_) return;
  free_bytes_ += capacity;
  free_.push_back(std::move(bytes));
}

std::size_t FramePool::pooled_buffers() const {
  std::lock_guard lock(mutex_);
  return free_.size();
}

std::size_t FramePool::pooled_bytes() const {
  std::lock_guard lock(mutex_);
  return free_bytes_;
}

}  // namespace ormela
