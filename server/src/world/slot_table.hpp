#pragma once

// A table of one entry per store slot that grows a page at a time. Entries never move: growing
// the table allocates the pages it needs and leaves the others where they are, so the table's
// growth costs what the new entries cost, never a copy of the whole table into fresh memory (on a
// world of a hundred thousand entities a vector's doubling stalled the tick for tens of
// milliseconds, most of it in first touches of the new buffer's memory).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace ormela::world {

// Entries per page of a slot table.
inline constexpr std::size_t kSlotTablePageEntries = 4096;

template <class T>
class SlotTable {
 public:
  SlotTable() = default;
  SlotTable(SlotTable&&) noexcept = default;
  SlotTable& operator=(SlotTable&&) noexcept = default;
  // A copy has pages of its own with the same entries.
  SlotTable(const SlotTable& other) : size_(other.size_) {
    pages_.reserve(other.pages_.size());
    for (const auto& page : other.pages_) {
      pages_.push_back(std::make_unique<T[]>(kSlotTablePageEntries));
      std::copy(page.get(), page.get() + kSlotTablePageEntries, pages_.back().get());
    }
  }
  SlotTable& operator=(const SlotTable& other) {
    if (this != &other) *this = SlotTable(other);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t index) { return pages_[index / kSlotTablePageEntries][index % kSlotTablePageEntries]; }
  const T& operator[](std::size_t index) const {
    return pages_[index / kSlotTablePageEntries][index % kSlotTablePageEntries];
  }

  // Grows the table to `count` entries, the new ones value-initialised, or shrinks it: entries past
  // `count` are reset, so a later growth finds them value-initialised again.
  void resize(std::size_t count) {
    for (std::size_t i = count; i < size_; ++i) (*this)[i] = T{};
    while (pages_.size() * kSlotTablePageEntries < count) {
      pages_.push_back(std::make_unique<T[]>(kSlotTablePageEntries));
    }
    size_ = count;
  }

  // Appends a value-initialised entry and answers it.
  T& emplace_back() {
    resize(size_ + 1);
    return (*this)[size_ - 1];
  }

  // Empties the table and gives its pages back.
  void clear() {
    pages_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

}  // namespace ormela::world
