#include "utils/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "debug_text.hpp"
#include "utils/log_writer.hpp"
#include "utils/exception_text.hpp"

namespace ormela::utils {
namespace {

std::mutex& direct_mutex() {
  static std::mutex m;
  return m;
}

// The process's writer thread once started; it lives until the process ends, so lines logged
// while the process winds down still have somewhere to go.
std::atomic<LogWriter*>& background_writer() {
  static std::atomic<LogWriter*> writer{nullptr};
  return writer;
}

}  // namespace

void log_line(std::string_view line) noexcept { log_line({line}); }

void log_line(std::initializer_list<std::string_view> parts) noexcept {
  if (LogWriter* writer = background_writer().load(std::memory_order_acquire)) {
    writer->push(parts);
    return;
  }
  // Locking a standard mutex fails only on a broken invariant of the system; a line is then lost.
  try {
    std::lock_guard lock(direct_mutex());
    for (const std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  } catch (...) {
  }
}

std::optional<std::string> start_background_log_writer() noexcept {
  static std::mutex starting;
  try {
    std::lock_guard lock(starting);
    if (background_writer().load(std::memory_order_acquire) != nullptr) return std::nullopt;
    std::fflush(stderr);
    background_writer().store(new LogWriter(STDERR_FILENO), std::memory_order_release);
    return std::nullopt;
  } catch (...) {
    return exception_text_in_flight();
  }
}

bool flush_log(std::chrono::milliseconds timeout) {
  LogWriter* writer = background_writer().load(std::memory_order_acquire);
  return writer == nullptr || writer->flush(timeout);
}

std::string log_safe(std::string_view client_text) {
  std::string out;
  out.reserve(std::min(client_text.size(), kLogClientTextBytes));
  append_debug_escaped_cut(out, client_text, kLogClientTextBytes);
  return out;
}

std::string log_cut(std::string_view text) {
  std::string out;
  append_cut(out, text, kLogClientTextBytes);
  return out;
}

std::string log_quoted(std::string_view client_text) { return "'" + log_safe(client_text) + "'"; }

}  // namespace ormela::utils
