#pragma once

// Counts what each thread registers with the C library to run when it ends (the destructors of its
// thread-local objects, registered at their first use on the thread). A registration allocates, and
// the C library ends the process when it cannot, so code that may run under a memory limit makes
// its registrations early; tests check that with this count.

#include <cstddef>

namespace ormela::testing_support {

// The registrations the calling thread has made so far.
std::size_t thread_exit_registrations();

}  // namespace ormela::testing_support
