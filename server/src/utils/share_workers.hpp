#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/function_ref.hpp"
#include "utils/thread_start.hpp"

namespace ormela::utils {

inline constexpr std::size_t kMaxShareHelpers = 3;

// The helpers a process that may run on `processors` processors gets: one processor is the game
// loop's own, and at most kMaxShareHelpers more (the broadcast's pieces wait on memory rather than
// on the processor, and more threads stopped paying beyond a few).
std::size_t share_helpers_for(std::size_t processors);
// The helpers for the processors the calling thread may run on (utils/allowed_processors.hpp).
std::size_t share_helpers_for_this_process();

// Helper threads kept beside the game loop's thread for work that splits into pieces no two of
// which touch the same data (the broadcast's per-area encodings). The helpers wait between jobs,
// so handing out a job costs a wake-up, not a thread start. One pool serves everything that splits
// work on the game loop (the tick's systems and the saves' text).
class ShareWorkers {
 public:
  // Starts `helpers` threads (none: every job runs on the caller's thread alone) through
  // `start_thread`. When one cannot start, those already started are ended and the failure is
  // thrown (std::system_error, or std::bad_alloc): never a thread left running without its pool.
  explicit ShareWorkers(std::size_t helpers, const ThreadStarter& start_thread = {});
  // Ends the helpers.
  ~ShareWorkers();
  ShareWorkers(const ShareWorkers&) = delete;
  ShareWorkers& operator=(const ShareWorkers&) = delete;

  // The threads that can work on a job at once: the helpers and the caller.
  std::size_t threads() const { return helpers_.size() + 1; }

  // Runs job(piece) once for every piece from 0 to pieces - 1 and returns when all have returned.
  // The caller takes pieces one after the other until none is left, and so does every helper that
  // wakes up while some are: a helper the system is slow to wake holds up nothing, since the
  // caller waits only for pieces already taken. Jobs from several threads run one after the
  // other. A piece that throws does not stop the others; the first exception caught is thrown
  // here once every piece has ended.
  void run(std::size_t pieces, FunctionRef<void(std::size_t piece)> job);

 private:
  void help();
  // Ends and joins the helpers started so far.
  void end_helpers() noexcept;
  // Takes and runs pieces of the job in progress until none is left; answers the first exception.
  std::exception_ptr take_pieces(FunctionRef<void(std::size_t)> job);

  std::mutex run_mutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  const FunctionRef<void(std::size_t)>* job_ = nullptr;  // the job in progress, while helpers may join it
  std::size_t pieces_ = 0;                               // of the job in progress
  std::atomic<std::size_t> next_piece_{0};               // the next piece to take
  std::uint64_t job_number_ = 0;                         // counts the jobs handed out
  std::size_t helpers_inside_ = 0;                       // helpers taking pieces of the job in progress
  std::exception_ptr failure_;                           // the first exception of a helper's piece
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace ormela::utils
