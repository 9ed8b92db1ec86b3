#pragma once

// Starting a thread through a replaceable starter, so that a test can make a start fail as a
// system out of threads or memory would (std::system_error), and callers can show that such a
// failure never ends the process.

#include <functional>
#include <thread>

namespace ormela::utils {

// Starts a thread running `body`, or throws std::system_error (or std::bad_alloc) when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// A thread running `body`, by `starter` when one is given, else by the system. Its allocator arena
// is made first, on the calling thread (see ThreadArena; std::bad_alloc when it cannot be); the
// thread binds it and sets up the rest of its allocator state (prepare_thread_allocator), then
// runs `body`; this returns once that is done. A starter must run the function it is given on the
// thread it returns. The thread never takes SIGINT or SIGTERM (see block_stop_signals): they go to
// the thread that started the process.
std::thread start_thread(const ThreadStarter& starter, std::function<void()> body);

// The allocator sets up what it keeps for a thread (its cache, the arena it takes from) on the
// thread's first allocation or release, and an allocator that finds no memory for that then ends
// the process inside itself instead of failing the allocation. So every thread of the server
// allocates once as it starts, while memory is there, and a later allocation that finds none
// fails as one (std::bad_alloc). Call first thing on a thread that is not started by start_thread.
void prepare_thread_allocator() noexcept;

// Blocks SIGINT and SIGTERM on the calling thread. Every thread start_thread starts blocks them at
// once, so only the process's first thread takes them; that thread blocks them too once nothing is
// left to stop, so that a stop signal coming while the process ends (its handlers already gone)
// stays pending instead of ending it by that signal.
void block_stop_signals() noexcept;

}  // namespace ormela::utils
