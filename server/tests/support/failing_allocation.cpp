#include "failing_allocation.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

// The calling thread's allocations still to pass before the one that fails (none armed: -1), and
// whether the chosen one has failed.
thread_local long failing_allocation_countdown = -1;
thread_local bool failing_allocation_failed = false;

// Whether the calling thread's next allocation is the one chosen to fail.
bool failing_allocation_fails_now() {
  if (failing_allocation_countdown < 0 || failing_allocation_countdown-- != 0) return false;
  failing_allocation_failed = true;
  return true;
}

using NewCall = void* (*)(std::size_t);
using AlignedNewCall = void* (*)(std::size_t, std::align_val_t);
using AlignedAllocCall = void* (*)(std::size_t, std::size_t);

// The functions these stand in front of (the sanitizer's or the standard libraries'), so that what
// they allocate is still freed by the matching `operator delete` or `free`.
template <class Call>
Call next_call(const char* name) {
  Call next = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
  if (next == nullptr) std::abort();
  return next;
}

}  // namespace

void* operator new(std::size_t size) {
  static const NewCall next = next_call<NewCall>("_Znwm");
  if (failing_allocation_fails_now()) throw std::bad_alloc();
  return next(size);
}

void* operator new(std::size_t size, std::align_val_t align) {
  static const AlignedNewCall next = next_call<AlignedNewCall>("_ZnwmSt11align_val_t");
  if (failing_allocation_fails_now()) throw std::bad_alloc();
  return next(size, align);
}

// Asio's coroutine frames and wait operations come from here.
extern "C" void* aligned_alloc(std::size_t align, std::size_t size) {
  static const AlignedAllocCall next = next_call<AlignedAllocCall>("aligned_alloc");
  if (failing_allocation_fails_now()) return nullptr;
  return next(align, size);
}

namespace ormela::testing_support {

FailingAllocation::FailingAllocation(std::size_t after) {
  failing_allocation_failed = false;
  failing_allocation_countdown = static_cast<long>(after);
}

FailingAllocation::~FailingAllocation() { failing_allocation_countdown = -1; }

bool FailingAllocation::failed() const { return failing_allocation_failed; }

}  // namespace ormela::testing_support
