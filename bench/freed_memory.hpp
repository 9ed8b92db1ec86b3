#pragma once

// Gives the memory the process has freed back to the system, as the allocator the program is
// linked with does it, so that a measurement starts as a fresh process would: with no freed
// memory to reuse, every page it writes is a new one. The C library's malloc_trim does nothing for
// jemalloc, which keeps freed pages in its arenas until their decay time has passed: it is told
// to purge them all at once.

#if defined(ORMELA_JEMALLOC_ALLOCATOR)
#include <jemalloc/jemalloc.h>
#else
#include <malloc.h>
#endif

#include <string>

namespace ormela::bench {

// False when the allocator refused.
inline bool give_freed_memory_back() {
#if defined(ORMELA_JEMALLOC_ALLOCATOR)
  // The calling thread's cache first (its blocks go back to their arenas), then every arena.
  if (mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0) != 0) return false;
  const std::string purge_all = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".purge";
  return mallctl(purge_all.c_str(), nullptr, nullptr, nullptr, 0) == 0;
#else
  malloc_trim(0);
  return true;
#endif
}

}  // namespace ormela::bench
