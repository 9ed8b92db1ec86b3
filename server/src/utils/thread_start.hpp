#pragma once

// Starting a thread through a replaceable starter, so that a test can make a start fail as a
// system out of threads or memory would (std::system_error), and callers can show that such a
// failure never ends the process.

#include <functional>
#include <thread>

namespace ormela::utils {

// Starts a thread running `body`, or throws std::system_error (or std::bad_alloc) when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// A thread running `body`, by `starter` when one is given, else by the system.
std::thread start_thread(const ThreadStarter& starter, std::function<void()> body);

}  // namespace ormela::utils
