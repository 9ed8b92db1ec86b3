#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace ormela::server::network {

// A first-in first-out line of values in one block of storage used as a ring: adding and taking a
// value move it once and allocate nothing while the block has room. The block is made when first
// needed and doubled when full (grow_if_full, the one step that allocates), and can be given back
// once the line is empty, so a line that is mostly short keeps a small block and no chain of
// chunks to allocate and free as values come and go.
template <class T>
class RingQueue {
  static_assert(std::is_nothrow_move_constructible_v<T>, "growing moves the values without a way back");

 public:
  RingQueue() noexcept = default;
  RingQueue(const RingQueue&) = delete;
  RingQueue& operator=(const RingQueue&) = delete;
  ~RingQueue() {
    clear();
    release();
  }

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Makes room for one more value when there is none: at least `first_capacity` values, and twice
  // the room it had. Throws (std::bad_alloc) with the line as it was.
  void grow_if_full(std::size_t first_capacity) {
    if (size_ < capacity_) return;
    const std::size_t grown = std::max(first_capacity, 2 * capacity_);
    T* const storage = std::allocator<T>().allocate(grown);
    for (std::size_t i = 0; i < size_; ++i) {
      T& value = slot(i);
      std::construct_at(storage + i, std::move(value));
      std::destroy_at(&value);
    }
    deallocate();
    values_ = storage;
    capacity_ = grown;
    head_ = 0;
  }

  // Adds a value at the end; call with room for it (grow_if_full).
  template <class... Args>
  void emplace_back(Args&&... args) {
    std::construct_at(&slot(size_), std::forward<Args>(args)...);
    ++size_;
  }

  T& front() noexcept { return values_[head_]; }
  // The `i`th value from the front; `i` below size().
  const T& at(std::size_t i) const noexcept {
    const std::size_t place = head_ + i;
    return values_[place < capacity_ ? place : place - capacity_];
  }
  void pop_front() noexcept {
    std::destroy_at(&values_[head_]);
    head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    --size_;
  }

  void clear() noexcept {
    while (!empty()) pop_front();
  }

  // Gives the storage back; call when empty.
  void release() noexcept {
    deallocate();
    values_ = nullptr;
    capacity_ = 0;
    head_ = 0;
  }

 private:
  // The place of the `i`th value from the front.
  T& slot(std::size_t i) noexcept {
    const std::size_t at = head_ + i;
    return values_[at < capacity_ ? at : at - capacity_];
  }
  void deallocate() noexcept {
    if (values_ != nullptr) std::allocator<T>().deallocate(values_, capacity_);
  }

  T* values_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace ormela::server::network
