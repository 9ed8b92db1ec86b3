#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ormela::utils {

// Lines waiting for the writer thread: past either bound a new line is dropped and counted.
inline constexpr std::size_t kLogBufferLines = 8192;
inline constexpr std::size_t kLogBufferBytes = 4 * 1024 * 1024;

// After writing a batch the writer thread rests this long before it takes the next one, so that
// the lines of a busy stretch (a tick that logs hundreds) go out in a few batches and cost whoever
// logs no wake-up of the thread each.
inline constexpr std::chrono::milliseconds kLogWriterRest{5};
// A batch's text buffer is kept for the next batch up to this size (and let go beyond it).
inline constexpr std::size_t kLogKeptBufferBytes = 256 * 1024;

struct LogBufferLimits {
  std::size_t lines = kLogBufferLines;
  std::size_t bytes = kLogBufferBytes;
};

// Hands log lines to a thread of its own that writes them to a file descriptor, so whoever logs
// never waits for the descriptor: a pipe whose reader stops, a slow terminal or a full disk hold
// up only that thread. Lines that do not fit into the bounded buffer are dropped and counted, and
// "[log] {n} lines dropped" follows the lines that were written before them, as soon as the
// descriptor takes writes again. A write error (a closed pipe, a full disk) loses that batch and
// nothing else.
class LogWriter {
 public:
  explicit LogWriter(int fd, LogBufferLimits limits = {});
  // Writes what is still buffered and ends the thread (waits while the descriptor blocks).
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues one line (a newline is added) without waiting. Never throws: a line that finds no
  // memory is dropped and counted like one that finds the buffer full.
  void push(std::string_view line) noexcept { push({line}); }
  // Queues the line made of `parts` one after the other.
  void push(std::initializer_list<std::string_view> parts) noexcept;
  // Waits until every line pushed before the call has been written (or given up), for at most
  // `timeout`. False when the time ran out.
  bool flush(std::chrono::milliseconds timeout);
  // Lines dropped so far because the buffer was full.
  std::uint64_t dropped_total() const;

 private:
  // The thread's body; never throws (nothing it does allocates but what it guards).
  void run() noexcept;
  // Whether the waiting lines fill half the buffer (by either limit). Called with mutex_ held.
  bool half_full() const;

  const int fd_;
  const LogBufferLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable has_lines_;
  std::condition_variable written_;
  std::string pending_;  // the waiting lines, each ending in a newline
  std::size_t pending_lines_ = 0;
  std::uint64_t dropped_unreported_ = 0;
  std::uint64_t dropped_total_ = 0;
  std::uint64_t pushed_ = 0;   // lines accepted so far
  std::uint64_t settled_ = 0;  // of those, written or given up
  bool stopping_ = false;
  bool writer_sleeping_ = false;  // the writer waits for lines: the next push wakes it
  bool writer_resting_ = false;   // the writer rests after a batch: a push that makes the buffer half full wakes it
  std::thread thread_;
};

// The text of the line that reports dropped lines.
std::string dropped_lines_text(std::uint64_t count);
// The same written into `out` (room for kDroppedLinesTextMax bytes), which needs no memory;
// answers its length.
inline constexpr std::size_t kDroppedLinesTextMax = 64;
std::size_t write_dropped_lines_text(char* out, std::uint64_t count) noexcept;

}  // namespace ormela::utils
