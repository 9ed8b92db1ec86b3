#include "thread_exit_registrations.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace {

// The calling thread's registrations; a plain integer, so counting registers nothing itself.
thread_local std::size_t thread_exit_registration_count = 0;

using RegisterCall = int (*)(void (*)(void*), void*, void*);

// The C library's own registration, which this one counts and then calls.
RegisterCall next_registration() {
  static const RegisterCall next = reinterpret_cast<RegisterCall>(dlsym(RTLD_NEXT, "__cxa_thread_atexit_impl"));
  return next;
}

}  // namespace

// Stands in front of the C library's function of this name, which the C++ runtime calls at the first
// use of each thread-local object with a destructor.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso_symbol) {
  ++thread_exit_registration_count;
  const RegisterCall next = next_registration();
  if (next == nullptr) std::abort();
  return next(destructor, object, dso_symbol);
}

namespace ormela::testing_support {

std::size_t thread_exit_registrations() { return thread_exit_registration_count; }

}  // namespace ormela::testing_support
