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

// The CPU figure is measured over at least this long: a sample that comes sooner repeats the
// previous figure, so two requests in one tick cannot report 0 or thousands of percent.
inline constexpr std::chrono::seconds kCpuMeasureInterval{1};

// Reads this process's CPU time and resident memory from /proc. The CPU figure covers the
// interval since the last measurement at least kCpuMeasureInterval before; the first sample, and
// every sample until that interval has passed, report 0.
class ProcessStatsReader {
 public:
  // Nothing when /proc cannot be read.
  std::optional<ProcessSample> sample();
  // The sample for a reading taken at `now`: `cpu_seconds` of CPU time used so far and
  // `memory_bytes` resident.
  ProcessSample record(std::chrono::steady_clock::time_point now, double cpu_seconds, double memory_bytes);

 private:
  std::optional<double> measured_cpu_seconds_;
  std::chrono::steady_clock::time_point measured_wall_{};
  double cpu_percent_ = 0.0;
};

// Parses the utime and stime fields of a /proc/<pid>/stat line into seconds of CPU time, given the
// clock ticks per second. Nothing when the line is malformed.
std::optional<double> parse_stat_cpu_seconds(const std::string& stat_line, long ticks_per_second);

// Parses the resident page count (second field) of a /proc/<pid>/statm line.
std::optional<std::uint64_t> parse_statm_resident_pages(const std::string& statm_line);

}  // namespace ormela::server::metrics
