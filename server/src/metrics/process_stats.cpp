/*
 * Reads one line each from the stat and statm files, parses them into CPU seconds and resident
 * pages, and passes the results to record, which turns the growing CPU total into a percentage.
 * The reader keeps the last measured point between calls, so each result depends on the calls
 * before it. A failed read or parse returns before record and leaves that point unchanged.
 */
#include "metrics/process_stats.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ormela::server::metrics {
namespace {

constexpr const char* kStatPath = "/proc/self/stat";
constexpr const char* kStatmPath = "/proc/self/statm";
// After the ")" that closes the command name: state is field 3; utime and stime are 14 and 15.
constexpr int kUtimeIndexAfterComm = 11;
constexpr double kPercent = 100.0;

std::optional<std::string> read_first_line(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace

std::optional<double> parse_stat_cpu_seconds(const std::string& stat_line, long ticks_per_second) {
  // The command name may itself contain spaces and parentheses, so the last ")" is the one that
  // ends it: in "7 (a) b) S 1", the fields start at S.
  const std::size_t close = stat_line.rfind(')');
  if (close == std::string::npos || ticks_per_second <= 0) return std::nullopt;
  std::istringstream fields(stat_line.substr(close + 1));
  std::string field;
  // Skips fields 3 to 13, which leaves the stream at utime.
  for (int i = 0; i < kUtimeIndexAfterComm; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  if (!(fields >> utime >> stime)) return std::nullopt;
  // With 100 ticks per second, a utime of 250 and an stime of 50 give 3.0 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(ticks_per_second);
}

std::optional<std::uint64_t> parse_statm_resident_pages(const std::string& statm_line) {
  std::istringstream fields(statm_line);
  // The first field is read only to reach the second.
  unsigned long long size = 0;
  unsigned long long resident = 0;
  if (!(fields >> size >> resident)) return std::nullopt;
  return resident;
}

std::optional<ProcessSample> ProcessStatsReader::sample() {
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::string> stat = read_first_line(kStatPath);
  const std::optional<std::string> statm = read_first_line(kStatmPath);
  if (!stat || !statm) return std::nullopt;
  const std::optional<double> cpu_seconds = parse_stat_cpu_seconds(*stat, ::sysconf(_SC_CLK_TCK));
  const std::optional<std::uint64_t> pages = parse_statm_resident_pages(*statm);
  if (!cpu_seconds || !pages) return std::nullopt;

  // statm counts in pages, so 1000 resident pages of 4096 bytes make 4096000 bytes.
  return record(now, *cpu_seconds, static_cast<double>(*pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)));
}

ProcessSample ProcessStatsReader::record(std::chrono::steady_clock::time_point now, double cpu_seconds,
                                         double memory_bytes) {
  // The first reading only sets the starting point, as there is no earlier one to compare with.
  if (!measured_cpu_seconds_) {
    measured_cpu_seconds_ = cpu_seconds;
    measured_wall_ = now;
  } else if (now - measured_wall_ >= kCpuMeasureInterval) {
    const double wall = std::chrono::duration<double>(now - measured_wall_).count();
    // 1.5 CPU seconds used over 2 seconds of wall time give 75; two cores kept fully busy give
    // 200.
    cpu_percent_ = (cpu_seconds - *measured_cpu_seconds_) / wall * kPercent;
    // The point moves only when a measurement is made, so samples that come sooner do not put off
    // the next one.
    measured_cpu_seconds_ = cpu_seconds;
    measured_wall_ = now;
  }
  // Memory is current in every sample, even when the CPU figure is a repeated one.
  return ProcessSample{cpu_percent_, memory_bytes};
}

}  // namespace ormela::server::metrics
