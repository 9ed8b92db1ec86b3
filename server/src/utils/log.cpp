#include "utils/log.hpp"

#include <cstdio>
#include <mutex>

#include "debug_text.hpp"

namespace ormela {
namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void log_line(std::string_view line) {
  std::lock_guard lock(log_mutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string log_safe(std::string_view client_text) {
  std::string out;
  out.reserve(client_text.size());
  append_debug_escaped(out, client_text);
  return out;
}

std::string log_quoted(std::string_view client_text) { return "'" + log_safe(client_text) + "'"; }

}  // namespace ormela
