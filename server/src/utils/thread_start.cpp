#include "utils/thread_start.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <utility>

#include "utils/thread_arena.hpp"

namespace ormela::utils {
namespace {

// Small enough for the thread's own cache, so the allocation sets that cache up.
constexpr std::size_t kFirstAllocationBytes = 64;

// What the starting thread hands the new one: the arena made for it and the signal that it is
// ready.
struct Start {
  ThreadArena arena;
  std::promise<void> prepared;
};

}  // namespace

std::thread start_thread(const ThreadStarter& starter, std::function<void()> body) {
  // The thread's arena is made here, where running out of memory is an exception the caller
  // handles. The caller waits until the thread has set up the rest of its allocator state: a
  // thread that the system has made but not yet run could otherwise meet a memory limit at its
  // first allocation, long after start-up said it was done.
  auto start = std::make_shared<Start>();
  std::future<void> prepared_future = start->prepared.get_future();
  std::function<void()> prepared = [body = std::move(body), start] {
    block_stop_signals();
    start->arena.bind();
    prepare_thread_allocator();
    start->prepared.set_value();
    body();
  };
  std::thread thread = starter ? starter(std::move(prepared)) : std::thread(std::move(prepared));
  prepared_future.wait();
  return thread;
}

void prepare_thread_allocator() noexcept {
  // Through a volatile pointer, so the compiler cannot leave the pair out.
  void* volatile block = std::malloc(kFirstAllocationBytes);
  std::free(block);
}

void block_stop_signals() noexcept {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  (void)::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
}

}  // namespace ormela::utils
