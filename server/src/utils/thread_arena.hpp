#pragma once

// The allocator's state for a thread, made before the thread runs.
//
// jemalloc makes a thread's arena on the thread's first allocation, and when it finds no memory
// for it there (an address-space limit met as the thread starts) it ends the process with a fault
// instead of failing the allocation. So the arena is made on the thread that starts the new one,
// where a failure is an exception that start-up reports, and the new thread binds it as its first
// act. With another allocator nothing is made and binding does nothing.

#include <optional>

namespace ormela::utils {

class ThreadArena {
 public:
  // An arena for a thread about to start: one that an ended thread gave back, else a new one.
  // Throws std::bad_alloc when the allocator cannot make one.
  ThreadArena();
  // Gives the arena back for the next thread (an arena is never destroyed: blocks the thread handed
  // to others may still live in it).
  ~ThreadArena();
  ThreadArena(ThreadArena&& other) noexcept;
  ThreadArena(const ThreadArena&) = delete;
  ThreadArena& operator=(const ThreadArena&) = delete;
  ThreadArena& operator=(ThreadArena&&) = delete;

  // Takes the calling thread's allocations from this arena from now on. Call first thing on the
  // new thread, before it allocates; should the allocator refuse, the thread keeps the shared arena.
  void bind() const noexcept;

 private:
  std::optional<unsigned> index_;
};

}  // namespace ormela::utils
