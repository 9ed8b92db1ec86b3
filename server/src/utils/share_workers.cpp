#include "utils/share_workers.hpp"

#include <algorithm>
#include <utility>

namespace ormela::utils {

std::size_t share_helpers_for(unsigned hardware_threads) {
  if (hardware_threads <= 1) return 0;
  return std::min<std::size_t>(hardware_threads - 1, kMaxShareHelpers);
}

ShareWorkers::ShareWorkers(std::size_t helpers) {
  helpers_.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) helpers_.emplace_back([this, share = i + 1] { help(share); });
}

ShareWorkers::~ShareWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void ShareWorkers::run(FunctionRef<void(std::size_t share)> job) {
  if (helpers_.empty()) {
    job(0);
    return;
  }
  std::lock_guard run_lock(run_mutex_);
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    failure_ = nullptr;
    helpers_busy_ = helpers_.size();
    ++job_number_;
  }
  job_ready_.notify_all();
  std::exception_ptr own_failure;
  try {
    job(0);
  } catch (...) {
    own_failure = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  job_done_.wait(lock, [this] { return helpers_busy_ == 0; });
  job_ = nullptr;
  std::exception_ptr failure = own_failure ? own_failure : std::exchange(failure_, nullptr);
  lock.unlock();
  if (failure) std::rethrow_exception(failure);
}

void ShareWorkers::help(std::size_t share) {
  std::uint64_t done = 0;  // the last job this helper took part in
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [&] { return stopping_ || job_number_ != done; });
    if (stopping_) return;
    done = job_number_;
    const FunctionRef<void(std::size_t)>& job = *job_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      job(share);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    if (--helpers_busy_ == 0) job_done_.notify_one();
  }
}

}  // namespace ormela::utils
