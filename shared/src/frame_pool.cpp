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

SharedEncodedMessage FramePool::share(std::vector<std::uint8_t> bytes) {
  auto* held = new std::vector<std::uint8_t>(std::move(bytes));
  std::weak_ptr<FramePool> pool = weak_from_this();
  return SharedEncodedMessage(held, [pool = std::move(pool)](const std::vector<std::uint8_t>* frame) {
    auto* owned = const_cast<std::vector<std::uint8_t>*>(frame);
    if (std::shared_ptr<FramePool> alive = pool.lock()) alive->give_back(std::move(*owned));
    delete owned;
  });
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
