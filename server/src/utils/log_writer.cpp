#include "utils/log_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ormela {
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

std::string dropped_lines_text(std::uint64_t count) { return "[log] " + std::to_string(count) + " lines dropped"; }

LogWriter::LogWriter(int fd, LogBufferLimits limits) : fd_(fd), limits_(limits), thread_([this] { run(); }) {}

LogWriter::~LogWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_lines_.notify_one();
  thread_.join();
}

void LogWriter::push(std::string_view line) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t size = line.size() + 1;
    if (lines_.size() >= limits_.lines || bytes_ + size > limits_.bytes) {
      ++dropped_unreported_;
      ++dropped_total_;
      return;
    }
    std::string& stored = lines_.emplace_back();
    stored.reserve(size);
    stored.append(line);
    stored.push_back('\n');
    bytes_ += size;
    ++pushed_;
    // Only a sleeping writer needs waking, and only once: while it is awake (or about to be) it
    // takes every line queued by then, so a burst of lines costs one wake-up, not one each.
    wake = writer_sleeping_;
    writer_sleeping_ = false;
  }
  if (wake) has_lines_.notify_one();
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

void LogWriter::run() {
  std::deque<std::string> batch;
  std::string text;
  for (;;) {
    std::uint64_t dropped = 0;
    {
      std::unique_lock lock(mutex_);
      writer_sleeping_ = true;
      has_lines_.wait(lock, [&] { return stopping_ || !lines_.empty() || dropped_unreported_ > 0; });
      writer_sleeping_ = false;
      if (lines_.empty() && dropped_unreported_ == 0) return;  // stopping with nothing left
      batch.swap(lines_);
      bytes_ = 0;
      dropped = dropped_unreported_;
      dropped_unreported_ = 0;
    }
    // Lines are dropped only while the buffer is full, so they came after everything in it.
    text.clear();
    for (const std::string& line : batch) text += line;
    if (dropped > 0) {
      text += dropped_lines_text(dropped);
      text.push_back('\n');
    }
    (void)write_all(fd_, text);
    {
      std::lock_guard lock(mutex_);
      settled_ += batch.size();
    }
    written_.notify_all();
    batch.clear();
  }
}

}  // namespace ormela
