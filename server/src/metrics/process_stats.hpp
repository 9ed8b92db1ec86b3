#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ormela::server::metrics {

// One reading of this process's load.
struct ProcessSample {
  double cpu_percent = 0.0;   // percent of one core since the previous sample (may exceed 100)
  double memory_bytes = 0.0;  // resident memory
};

// Reads this process's CPU time and resident memory from /proc. The CPU figure of a sample covers
// the interval since the previous sample; the first sample reports 0.
class ProcessStatsReader {
 public:
  // Nothing when /proc cannot be read.
  std::optional<ProcessSample> sample();

 private:
  std::optional<double> last_cpu_seconds_;
  std::chrono::steady_clock::time_point last_wall_{};
};

// Parses the utime and stime fields of a /proc/<pid>/stat line into seconds of CPU time, given the
// clock ticks per second. Nothing when the line is malformed.
std::optional<double> parse_stat_cpu_seconds(const std::string& stat_line, long ticks_per_second);

// Parses the resident page count (second field) of a /proc/<pid>/statm line.
std::optional<std::uint64_t> parse_statm_resident_pages(const std::string& statm_line);

}  // namespace ormela::server::metrics
