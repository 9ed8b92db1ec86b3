#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace ormela {

namespace detail {

// Entries kept inside the owning object while there are at most N of them, and on the heap
// beyond. A map that every record of a kind carries (a pawn's work preferences) then sits beside
// its record instead of in a heap block of its own, which a walk over many records would miss in
// the caches. The entries are in `heap_` exactly when it is not empty, else in the first `count_`
// elements of `inline_`; the inline elements past `count_` hold default values.
template <class T, std::size_t N>
class InlineEntries {
 public:
  using iterator = T*;
  using const_iterator = const T*;

  InlineEntries() = default;
  explicit InlineEntries(std::vector<T>&& entries) {
    if (entries.size() > N) {
      heap_ = std::move(entries);
      return;
    }
    for (T& entry : entries) inline_[count_++] = std::move(entry);
  }
  InlineEntries(const InlineEntries&) = default;
  InlineEntries& operator=(const InlineEntries&) = default;
  InlineEntries(InlineEntries&& other) noexcept
      : heap_(std::move(other.heap_)), count_(std::exchange(other.count_, 0)), inline_(std::move(other.inline_)) {
    other.heap_.clear();
  }
  InlineEntries& operator=(InlineEntries&& other) noexcept {
    if (this == &other) return *this;
    inline_ = std::move(other.inline_);
    count_ = std::exchange(other.count_, 0);
    heap_ = std::move(other.heap_);
    other.heap_.clear();
    return *this;
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (heap_.empty() && count_ < N) {
      inline_[count_] = T(std::forward<Args>(args)...);
      return inline_[count_++];
    }
    if (heap_.empty()) {
      // The value is made before the entries move, as it may be built from one of them.
      T value(std::forward<Args>(args)...);
      heap_.reserve(2 * N + 1);
      for (std::size_t i = 0; i < count_; ++i) heap_.push_back(std::exchange(inline_[i], T{}));
      count_ = 0;
      return heap_.emplace_back(std::move(value));
    }
    return heap_.emplace_back(std::forward<Args>(args)...);
  }

  iterator erase(const_iterator position) {
    const auto index = static_cast<std::size_t>(position - data());
    if (!heap_.empty()) {
      heap_.erase(heap_.begin() + static_cast<std::ptrdiff_t>(index));
      return data() + index;
    }
    std::move(inline_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              inline_.begin() + static_cast<std::ptrdiff_t>(count_),
              inline_.begin() + static_cast<std::ptrdiff_t>(index));
    inline_[--count_] = T{};
    return data() + index;
  }

  void clear() {
    heap_.clear();
    for (std::size_t i = 0; i < count_; ++i) inline_[i] = T{};
    count_ = 0;
  }

  std::size_t size() const { return heap_.empty() ? count_ : heap_.size(); }
  bool empty() const { return size() == 0; }
  T* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  const T* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }

 private:
  // The heap's bounds and the count come first: every read starts with them, so they share a
  // cache line with the first entries.
  std::vector<T> heap_;
  std::size_t count_ = 0;
  std::array<T, N> inline_{};
};

}  // namespace detail

// A small map that keeps its entries in insertion order. The maps of the data model (work
// preferences, skills, delivered craft inputs, per-system timings) hold a handful of entries, so a
// linear search is as fast as hashing; keeping insertion order means a copy lists its entries in
// exactly the order of its source, and so encodes to the same bytes. With `InlineEntries` above 0,
// up to that many entries are held inside the map itself (see detail::InlineEntries).
template <class K, class V, std::size_t InlineEntries = 0>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using Storage = std::conditional_t<InlineEntries == 0, std::vector<value_type>,
                                     detail::InlineEntries<value_type, InlineEntries>>;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }

  // Takes over entries whose keys the caller has already made distinct, keeping their order
  // (decoders use it to avoid the quadratic cost of inserting a large map key by key).
  static OrderedMap from_distinct(std::vector<value_type> entries) {
    OrderedMap map;
    map.entries_ = Storage(std::move(entries));
    return map;
  }

  // Finds the entry whose key equals `key` (any type comparable with K by ==).
  template <class Q>
  iterator find(const Q& key) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const value_type& e) { return e.first == key; });
  }
  template <class Q>
  const_iterator find(const Q& key) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const value_type& e) { return e.first == key; });
  }
  template <class Q>
  bool contains(const Q& key) const { return find(key) != end(); }

  // Pointer to the value stored under `key`, or null.
  template <class Q>
  const V* get(const Q& key) const {
    auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }
  template <class Q>
  V* get(const Q& key) {
    auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }

  // Replaces the value of an existing key in place (its position is kept) or appends a new entry.
  V& insert_or_assign(K key, V value) {
    auto it = find(key);
    if (it != end()) {
      it->second = std::move(value);
      return it->second;
    }
    return entries_.emplace_back(std::move(key), std::move(value)).second;
  }

  // The value under `key`, appended value-initialised when missing.
  V& operator[](const K& key) {
    auto it = find(key);
    if (it != end()) return it->second;
    return entries_.emplace_back(key, V{}).second;
  }

  // Removes the entry under `key`; returns whether there was one. The others keep their order.
  template <class Q>
  bool erase(const Q& key) {
    auto it = find(key);
    if (it == end()) return false;
    entries_.erase(it);
    return true;
  }

  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Equal when both hold the same entries in the same order, wherever each keeps them; keys of
  // another type (a name key and a string key) compare by their ==.
  template <class OtherK, std::size_t OtherInline>
  bool operator==(const OrderedMap<OtherK, V, OtherInline>& other) const {
    return std::equal(begin(), end(), other.begin(), other.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
  }

 private:
  Storage entries_;
};

}  // namespace ormela
