#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/function_ref.hpp"

namespace ormela::utils {

// Helper threads kept beside the game loop's thread for work that splits into shares no two of
// which touch the same data (the broadcast's per-area encodings). The helpers wait between jobs,
// so handing out a job costs a wake-up, not a thread start.
inline constexpr std::size_t kMaxShareHelpers = 3;

// The helpers a machine with `hardware_threads` processors gets: one processor is the game loop's
// own, and at most kMaxShareHelpers more (the broadcast's shares stop paying beyond a few, as they
// wait on memory rather than on the processor).
std::size_t share_helpers_for(unsigned hardware_threads);

class ShareWorkers {
 public:
  // Starts `helpers` threads (none: every job runs on the caller's thread alone).
  explicit ShareWorkers(std::size_t helpers);
  // Ends the helpers (a job in progress is finished first).
  ~ShareWorkers();
  ShareWorkers(const ShareWorkers&) = delete;
  ShareWorkers& operator=(const ShareWorkers&) = delete;

  // How many shares a job is split into: the helpers and the caller.
  std::size_t shares() const { return helpers_.size() + 1; }

  // Runs job(share) once for every share from 0 to shares() - 1, share 0 on the caller's thread
  // and the others on the helpers, and returns when all have returned. Jobs from several threads
  // run one after the other. When shares throw, the first exception caught is thrown here after
  // every share has ended.
  void run(FunctionRef<void(std::size_t share)> job);

 private:
  void help(std::size_t share);

  std::mutex run_mutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  const FunctionRef<void(std::size_t)>* job_ = nullptr;  // the job in progress, while it runs
  std::uint64_t job_number_ = 0;                         // counts the jobs handed out
  std::size_t helpers_busy_ = 0;                         // helpers still on the job in progress
  std::exception_ptr failure_;                           // the first exception of the job in progress
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace ormela::utils
