#pragma once

// Hints to the memory system: ask early for what a walk over far-apart entities will read soon, so
// that the reads find it near instead of each waiting for memory in turn. A hint changes nothing
// and cannot fail, whatever the address.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "world/ecs.hpp"

namespace ormela::world {

inline constexpr std::uintptr_t kCacheLineBytes = 64;
// Cache lines asked for at most per object, so that a large one costs a bounded number of hints
// (the inline work-priority and skill tables span a few lines).
inline constexpr std::uintptr_t kMaxPrefetchLines = 8;

namespace detail {

// Asks for the cache lines of the `size` bytes at `at` (at most kMaxPrefetchLines of them), to be
// read (0) or written (1).
template <int kForWrite>
inline void prefetch_lines(const void* at, std::size_t size) {
  const auto first = reinterpret_cast<std::uintptr_t>(at) & ~(kCacheLineBytes - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(at) + size;
  const std::uintptr_t last = std::min(end, first + kMaxPrefetchLines * kCacheLineBytes);
  for (std::uintptr_t line = first; line < last; line += kCacheLineBytes) {
    __builtin_prefetch(reinterpret_cast<const void*>(line), kForWrite);
    // The optimiser counts a hint as no effect at all: a function that only hints is taken for
    // one without effects and every call to it dropped. This empty statement, which it must keep,
    // keeps the hints.
    asm volatile("" : : "r"(line));
  }
}

}  // namespace detail

// Asks for the cache lines of the `size` bytes at `at` (at most kMaxPrefetchLines of them).
inline void prefetch_bytes(const void* at, std::size_t size) { detail::prefetch_lines<0>(at, size); }

// The same for lines about to be written (a lock taken, a list appended to): asked for as owned, so
// that the write need not ask again.
inline void prefetch_bytes_for_write(const void* at, std::size_t size) { detail::prefetch_lines<1>(at, size); }

// Asks for those of the entity's components Cs that it has.
template <class... Cs>
void prefetch_components(const Ecs::EntityReader& components) {
  const auto one = [&]<class C>(const C* c) {
    if (c != nullptr) prefetch_bytes(c, sizeof(C));
  };
  (one(components.get<Cs>()), ...);
}

}  // namespace ormela::world
