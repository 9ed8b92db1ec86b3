#pragma once

// A hash map split into a fixed number of smaller hash maps (shards) by the key's hash. It answers
// as one map does; what differs is growth: each shard rehashes on its own, so growing the map
// never relinks every entry at once (a single std::unordered_map of a hundred thousand ids stalled
// the tick for 20 to 40 ms on each doubling, most of it in the new bucket array's first touches),
// and the shards, filling evenly, reach their thresholds spread over many insertions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace ormela::world {

inline constexpr std::size_t kMapShardBits = 6;
inline constexpr std::size_t kMapShards = std::size_t{1} << kMapShardBits;

template <class Key, class Value, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
class ShardedMap {
  using Shard = std::unordered_map<Key, Value, Hash, Eq>;
  using Shards = std::array<Shard, kMapShards>;

 public:
  using value_type = typename Shard::value_type;

  // Walks the shards in order, and each shard's entries in its own order.
  template <bool Const>
  class Iter {
    using ShardsRef = std::conditional_t<Const, const Shards, Shards>;
    using Inner = std::conditional_t<Const, typename Shard::const_iterator, typename Shard::iterator>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Shard::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    Iter() = default;
    Iter(ShardsRef* shards, std::size_t shard, Inner inner) : shards_(shards), shard_(shard), inner_(inner) {
      skip_empty();
    }
    // A mutable iterator converts to a const one.
    operator Iter<true>() const
      requires(!Const)
    {
      return Iter<true>(shards_, shard_, inner_);
    }

    reference operator*() const { return *inner_; }
    pointer operator->() const { return &*inner_; }
    Iter& operator++() {
      ++inner_;
      skip_empty();
      return *this;
    }
    Iter operator++(int) {
      Iter before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.shard_ == b.shard_ && a.inner_ == b.inner_; }

   private:
    friend class ShardedMap;
    // Moves past the ends of shards until an entry or the end of the last shard.
    void skip_empty() {
      while (shard_ + 1 < kMapShards && inner_ == (*shards_)[shard_].end()) {
        ++shard_;
        inner_ = (*shards_)[shard_].begin();
      }
    }

    ShardsRef* shards_ = nullptr;
    std::size_t shard_ = kMapShards - 1;
    Inner inner_{};
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  iterator begin() { return iterator(&shards_, 0, shards_[0].begin()); }
  iterator end() { return iterator(&shards_, kMapShards - 1, shards_[kMapShards - 1].end()); }
  const_iterator begin() const { return const_iterator(&shards_, 0, shards_[0].begin()); }
  const_iterator end() const { return const_iterator(&shards_, kMapShards - 1, shards_[kMapShards - 1].end()); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  template <class K>
  iterator find(const K& key) {
    const std::size_t s = shard_of(key);
    auto it = shards_[s].find(key);
    return it == shards_[s].end() ? end() : iterator(&shards_, s, it);
  }
  template <class K>
  const_iterator find(const K& key) const {
    const std::size_t s = shard_of(key);
    auto it = shards_[s].find(key);
    return it == shards_[s].end() ? end() : const_iterator(&shards_, s, it);
  }
  template <class K>
  bool contains(const K& key) const {
    return shards_[shard_of(key)].contains(key);
  }
  // The value under `key`; std::out_of_range when there is none.
  template <class K>
  const Value& at(const K& key) const {
    const auto it = find(key);
    if (it == end()) throw std::out_of_range("ShardedMap::at");
    return it->second;
  }

  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
    const std::size_t s = shard_of(key);
    auto [it, added] = shards_[s].insert_or_assign(std::forward<K>(key), std::forward<V>(value));
    if (added) ++size_;
    return {iterator(&shards_, s, it), added};
  }

  void erase(const_iterator it) {
    shards_[it.shard_].erase(it.inner_);
    --size_;
  }
  void erase(iterator it) { erase(const_iterator(it)); }

  void clear() {
    for (Shard& shard : shards_) shard.clear();
    size_ = 0;
  }

  // Equal when both hold the same keys with equal values.
  friend bool operator==(const ShardedMap& a, const ShardedMap& b) {
    if (a.size_ != b.size_) return false;
    for (const value_type& entry : a) {
      const auto other = b.find(entry.first);
      if (other == b.end() || !(other->second == entry.second)) return false;
    }
    return true;
  }

 private:
  // The shard of a key: the top bits of its hash after a multiplicative mix, so that keys whose
  // hashes differ only in their low bits (entity handles hash to themselves) spread as well.
  template <class K>
  static std::size_t shard_of(const K& key) {
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((static_cast<std::uint64_t>(Hash{}(key)) * kMix) >> (64 - kMapShardBits));
  }

  Shards shards_;
  std::size_t size_ = 0;
};

}  // namespace ormela::world
