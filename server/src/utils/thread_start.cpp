#include "utils/thread_start.hpp"

#include <cstdlib>
#include <utility>

namespace ormela::utils {
namespace {

// Small enough for the thread's own cache, so the allocation sets that cache up.
constexpr std::size_t kFirstAllocationBytes = 64;

}  // namespace

std::thread start_thread(const ThreadStarter& starter, std::function<void()> body) {
  std::function<void()> prepared = [body = std::move(body)] {
    prepare_thread_allocator();
    body();
  };
  if (starter) return starter(std::move(prepared));
  return std::thread(std::move(prepared));
}

void prepare_thread_allocator() noexcept {
  // Through a volatile pointer, so the compiler cannot leave the pair out.
  void* volatile block = std::malloc(kFirstAllocationBytes);
  std::free(block);
}

}  // namespace ormela::utils
