#include "utils/log_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "utils/thread_start.hpp"

namespace ormela::utils {
namespace {

// Writes all of `text`, retrying after signals and partial writes. False on an error.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string dropped_lines_text(std::uint64_t count) {
  char text[kDroppedLinesTextMax];
  return std::string(text, write_dropped_lines_text(text, count));
}

std::size_t write_dropped_lines_text(char* out, std::uint64_t count) noexcept {
  const int n = std::snprintf(out, kDroppedLinesTextMax, "[log] %llu lines dropped", static_cast<unsigned long long>(count));
  return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), kDroppedLinesTextMax - 1);
}

LogWriter::LogWriter(int fd, LogBufferLimits limits) : fd_(fd), limits_(limits), thread_(start_thread({}, [this] { run(); })) {}

LogWriter::~LogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_lines_.notify_one();
  thread_.join();
}

void LogWriter::push(std::initializer_list<std::string_view> parts) noexcept {
  std::size_t size = 1;  // the newline
  for (const std::string_view part : parts) size += part.size();
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    const auto drop = [this] {
      ++dropped_unreported_;
      ++dropped_total_;
    };
    if (pending_lines_ >= limits_.lines || pending_.size() + size > limits_.bytes) return drop();
    // Appended to the one waiting text, whose room is reused from batch to batch: a line costs no
    // allocation of its own, except when the text must grow, which may find no memory.
    try {
      pending_.reserve(pending_.size() + size);
    } catch (...) {
      return drop();
    }
    for (const std::string_view part : parts) pending_.append(part);
    pending_.push_back('\n');
    ++pending_lines_;
    ++pushed_;
    // Only a sleeping writer needs waking, and only once: while it is awake (or about to be) it
    // takes every line queued by then, so a burst of lines costs one wake-up, not one each. A
    // resting writer is called back early, once, when the waiting lines fill half the buffer, so
    // that its rest does not leave a burst to fill the buffer and be dropped.
    const bool call_back = writer_resting_ && half_full();
    wake = writer_sleeping_ || call_back;
    writer_sleeping_ = false;
    if (call_back) writer_resting_ = false;
  }
  if (wake) has_lines_.notify_one();
}

bool LogWriter::half_full() const {
  return 2 * pending_lines_ >= limits_.lines || 2 * pending_.size() >= limits_.bytes;
}

bool LogWriter::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = pushed_;
  return written_.wait_for(lock, timeout, [&] { return settled_ >= target; });
}

std::uint64_t LogWriter::dropped_total() const {
  std::lock_guard lock(mutex_);
  return dropped_total_;
}

void LogWriter::run() noexcept {
  std::string text;
  for (;;) {
    std::uint64_t lines = 0;
    std::uint64_t dropped = 0;
    {
      std::unique_lock lock(mutex_);
      writer_sleeping_ = true;
      has_lines_.wait(lock, [&] { return stopping_ || pending_lines_ > 0 || dropped_unreported_ > 0; });
      writer_sleeping_ = false;
      if (pending_lines_ == 0 && dropped_unreported_ == 0) return;  // stopping with nothing left
      // The waiting text becomes this batch, and the last batch's emptied buffer takes its place.
      text.clear();
      text.swap(pending_);
      lines = std::exchange(pending_lines_, 0);
      dropped = std::exchange(dropped_unreported_, 0);
    }
    (void)write_all(fd_, text);
    // Lines are dropped only while the buffer is full, so they came after everything in it. The
    // report is made without memory: it must come out when memory is what ran short.
    if (dropped > 0) {
      char report[kDroppedLinesTextMax + 1];
      const std::size_t length = write_dropped_lines_text(report, dropped);
      report[length] = '\n';
      (void)write_all(fd_, std::string_view(report, length + 1));
    }
    if (text.capacity() > kLogKeptBufferBytes) std::string().swap(text);
    std::unique_lock lock(mutex_);
    settled_ += lines;
    written_.notify_all();
    // Rest before the next batch (lines pushed meanwhile do not wake this thread, unless they
    // fill half the buffer); a stop ends the rest at once.
    writer_resting_ = true;
    has_lines_.wait_for(lock, kLogWriterRest, [&] { return stopping_ || half_full(); });
    writer_resting_ = false;
  }
}

}  // namespace ormela::utils
