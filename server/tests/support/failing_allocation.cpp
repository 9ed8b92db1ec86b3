#include "failing_allocation.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

// The calling thread's allocations still to pass before the one that fails (none armed: -1), and
// whether the chosen one has failed.
thread_local long failing_allocation_countdown = -1;
thread_local bool failing_allocation_failed = false;

using NewCall = void* (*)(std::size_t);

// The `operator new` this one stands in front of (the sanitizer's or the standard library's), so
// that what it allocates is still freed by the matching `operator delete`.
NewCall next_operator_new() {
  static const NewCall next = reinterpret_cast<NewCall>(dlsym(RTLD_NEXT, "_Znwm"));
  return next;
}

}  // namespace

void* operator new(std::size_t size) {
  if (failing_allocation_countdown >= 0 && failing_allocation_countdown-- == 0) {
    failing_allocation_failed = true;
    throw std::bad_alloc();
  }
  const NewCall next = next_operator_new();
  if (next == nullptr) std::abort();
  return next(size);
}

namespace ormela::testing_support {

FailingAllocation::FailingAllocation(std::size_t after) {
  failing_allocation_failed = false;
  failing_allocation_countdown = static_cast<long>(after);
}

FailingAllocation::~FailingAllocation() { failing_allocation_countdown = -1; }

bool FailingAllocation::failed() const { return failing_allocation_failed; }

}  // namespace ormela::testing_support
