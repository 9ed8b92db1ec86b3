#include "utils/thread_arena.hpp"

#if defined(ORMELA_JEMALLOC_ALLOCATOR)
#include <jemalloc/jemalloc.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

// The allocator's own settings: one automatic arena, which it makes at its start-up. A thread
// that allocates before it is bound to an arena of its own (the main thread, or one started by a
// library) then shares that arena instead of having the allocator make one for it on the spot,
// where running out of memory is a fault. The threads the server starts each get an arena of
// their own (ThreadArena), so allocating threads do not contend for one. The environment's
// MALLOC_CONF still applies after this.
const char* malloc_conf = "narenas:1";
#endif

namespace ormela::utils {

#if defined(ORMELA_JEMALLOC_ALLOCATOR)
namespace {

// The arenas of threads that have ended, for the next threads: the allocator can hold only a few
// thousand arenas, and a process that starts threads again and again (the tests, the benchmarks)
// would otherwise use them up. Arenas belong to the process, so this list does too.
class FreeArenas {
 public:
  static FreeArenas& of_process() {
    static FreeArenas arenas;
    return arenas;
  }

  unsigned take() {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      const unsigned index = free_.back();
      free_.pop_back();
      return index;
    }
    // Room for every arena made to come back, kept before it is made: giving one back never
    // allocates.
    free_.reserve(made_ + 1);
    unsigned index = 0;
    std::size_t size = sizeof index;
    if (mallctl("arenas.create", &index, &size, nullptr, 0) != 0) throw std::bad_alloc();
    ++made_;
    return index;
  }

  void give_back(unsigned index) noexcept {
    std::lock_guard lock(mutex_);
    free_.push_back(index);
  }

 private:
  std::mutex mutex_;
  std::vector<unsigned> free_;
  std::size_t made_ = 0;
};

}  // namespace

ThreadArena::ThreadArena() : index_(FreeArenas::of_process().take()) {}

ThreadArena::~ThreadArena() {
  if (index_) FreeArenas::of_process().give_back(*index_);
}

void ThreadArena::bind() const noexcept {
  if (!index_) return;
  unsigned index = *index_;
  (void)mallctl("thread.arena", nullptr, nullptr, &index, sizeof index);
}
#else
ThreadArena::ThreadArena() = default;
ThreadArena::~ThreadArena() = default;
void ThreadArena::bind() const noexcept {}
#endif

ThreadArena::ThreadArena(ThreadArena&& other) noexcept : index_(other.index_) { other.index_.reset(); }

}  // namespace ormela::utils
