#include "utils/thread_start.hpp"

#include <cstdlib>
#include <future>
#include <memory>
#include <utility>

namespace ormela::utils {
namespace {

// Small enough for the thread's own cache, so the allocation sets that cache up.
constexpr std::size_t kFirstAllocationBytes = 64;

}  // namespace

std::thread start_thread(const ThreadStarter& starter, std::function<void()> body) {
  // The caller waits until the thread has set up its allocator state: a thread that the system
  // has made but not yet run could otherwise meet a memory limit at its first allocation, long
  // after start-up said it was done.
  auto prepared_signal = std::make_shared<std::promise<void>>();
  std::future<void> prepared_future = prepared_signal->get_future();
  std::function<void()> prepared = [body = std::move(body), prepared_signal] {
    prepare_thread_allocator();
    prepared_signal->set_value();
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

}  // namespace ormela::utils
