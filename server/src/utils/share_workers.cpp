/*
 * Splits a job into numbered pieces that the caller and the helper threads draw from one atomic
 * counter. The caller publishes the job under mutex_, takes pieces itself, then withdraws the job
 * and waits for helpers still inside. That wait must end before run returns, since the job is only
 * referenced.
 */
#include "utils/share_workers.hpp"

#include <algorithm>
#include <utility>

#include "utils/allowed_processors.hpp"

namespace ormela::utils {

std::size_t share_helpers_for(std::size_t processors) {
  if (processors <= 1) return 0;
  // With 8 processors this is min(7, 3) = 3 helpers.
  return std::min<std::size_t>(processors - 1, kMaxShareHelpers);
}

std::size_t share_helpers_for_this_process() { return share_helpers_for(allowed_processors()); }

ShareWorkers::ShareWorkers(std::size_t helpers, const ThreadStarter& start_thread) {
  try {
    helpers_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) helpers_.push_back(utils::start_thread(start_thread, [this] { help(); }));
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread
    // would end the process.
    end_helpers();
    throw;
  }
}

ShareWorkers::~ShareWorkers() { end_helpers(); }

void ShareWorkers::end_helpers() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

std::exception_ptr ShareWorkers::take_pieces(FunctionRef<void(std::size_t)> job) {
  std::exception_ptr first;
  for (;;) {
    const std::size_t piece = next_piece_.fetch_add(1, std::memory_order_relaxed);
    // Read without the lock: run cannot change pieces_ while a helper is counted inside.
    if (piece >= pieces_) return first;
    try {
      job(piece);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
}

void ShareWorkers::run(std::size_t pieces, FunctionRef<void(std::size_t piece)> job) {
  std::lock_guard run_lock(run_mutex_);
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    pieces_ = pieces;
    next_piece_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    // A new number lets a waiting helper tell a fresh job from a spurious wake-up or one it has
    // already seen.
    ++job_number_;
  }
  if (pieces > 1 && !helpers_.empty()) job_ready_.notify_all();
  const std::exception_ptr own = take_pieces(job);
  std::unique_lock lock(mutex_);
  // Every piece is taken: helpers that wake from now on find the job gone, and those taking pieces
  // end with the one they hold.
  job_ = nullptr;
  job_done_.wait(lock, [this] { return helpers_inside_ == 0; });
  // An exception from the caller's own pieces wins over a helper's.
  const std::exception_ptr failure = own ? own : std::exchange(failure_, nullptr);
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

void ShareWorkers::help() {
  std::uint64_t seen = 0;  // the last job this helper woke for
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [&] { return stopping_ || job_number_ != seen; });
    if (stopping_) return;
    seen = job_number_;
    if (job_ == nullptr) continue;  // woke after the job's pieces were all taken
    const FunctionRef<void(std::size_t)> job = *job_;
    // Counted before the lock is released, so run cannot return while this helper still uses the
    // job.
    ++helpers_inside_;
    lock.unlock();
    const std::exception_ptr failure = take_pieces(job);
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--helpers_inside_ == 0) job_done_.notify_one();
  }
}

}  // namespace ormela::utils
