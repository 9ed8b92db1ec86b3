#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ormela {

// A small map that keeps its entries in insertion order. The maps of the data model (work
// preferences, skills, delivered craft inputs, per-system timings) hold a handful of entries, so a
// linear search is as fast as hashing; keeping insertion order means a copy lists its entries in
// exactly the order of its source, and so encodes to the same bytes.
template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }

  // Takes over entries whose keys the caller has already made distinct, keeping their order
  // (decoders use it to avoid the quadratic cost of inserting a large map key by key).
  static OrderedMap from_distinct(std::vector<value_type> entries) {
    OrderedMap map;
    map.entries_ = std::move(entries);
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
    entries_.emplace_back(std::move(key), std::move(value));
    return entries_.back().second;
  }

  // The value under `key`, appended value-initialised when missing.
  V& operator[](const K& key) {
    auto it = find(key);
    if (it != end()) return it->second;
    entries_.emplace_back(key, V{});
    return entries_.back().second;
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

  // Equal when both hold the same entries in the same order.
  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace ormela
