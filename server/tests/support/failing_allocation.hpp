#pragma once

// Makes one chosen allocation of the calling thread fail as it would once memory runs out: while
// a FailingAllocation is alive, the `after`-th allocation on its thread (counting from 0) fails,
// counting the calls of `operator new` (plain and aligned), which then throws std::bad_alloc, and
// of `aligned_alloc` (what Asio's coroutine frames and wait operations use), which then returns
// null; other threads and later calls allocate as usual.

#include <cstddef>

namespace ormela::testing_support {

class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t after);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the chosen allocation came (and failed) while this was alive.
  bool failed() const;
};

}  // namespace ormela::testing_support
