#include "metrics/process_stats.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ormela::server::metrics {
namespace process_stats_test {

TEST(ProcessStats, ParsesStatLineEvenWithSpacesInTheName) {
  // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime ...
  const std::string line = "42 (my (odd) srv) S 1 42 42 0 -1 4194560 100 0 0 0 250 150 0 0 20 0 9 0";
  EXPECT_EQ(parse_stat_cpu_seconds(line, 100), std::optional<double>(4.0));
  EXPECT_EQ(parse_stat_cpu_seconds("42 (x) S 1 2", 100), std::nullopt);
  EXPECT_EQ(parse_stat_cpu_seconds("no parens", 100), std::nullopt);
}

TEST(ProcessStats, ParsesResidentPages) {
  EXPECT_EQ(parse_statm_resident_pages("2000 512 100 10 0 300 0"), std::optional<std::uint64_t>(512));
  EXPECT_EQ(parse_statm_resident_pages("2000"), std::nullopt);
}

TEST(ProcessStats, SamplesThisProcess) {
  ProcessStatsReader reader;
  const std::optional<ProcessSample> first = reader.sample();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->cpu_percent, 0.0);  // no previous sample yet
  EXPECT_GT(first->memory_bytes, 0.0);
  // Burn some CPU so the second sample has time to measure.
  std::vector<int> sink;
  for (int i = 0; i < 2'000'000; ++i) sink.push_back(i % 7);
  const std::optional<ProcessSample> second = reader.sample();
  ASSERT_TRUE(second.has_value());
  EXPECT_GE(second->cpu_percent, 0.0);
}

TEST(ProcessStats, TheCpuFigureCoversAtLeastASecond) {
  using std::chrono::milliseconds;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  struct Reading {
    milliseconds at;     // after t0
    double cpu_seconds;  // used so far
    double expected_percent;
  };
  const Reading readings[] = {
      {milliseconds(0), 10.0, 0.0},     // the first reading measures nothing yet
      {milliseconds(1), 10.5, 0.0},     // too soon: still nothing measured
      {milliseconds(999), 10.5, 0.0},   // still too soon
      {milliseconds(1000), 10.5, 50.0}, // one second, half a core
      {milliseconds(1001), 11.0, 50.0}, // too soon: the previous figure again
      {milliseconds(3000), 12.5, 100.0},// two more seconds, two more CPU seconds
  };
  ProcessStatsReader reader;
  for (const Reading& r : readings) {
    const ProcessSample sample = reader.record(t0 + r.at, r.cpu_seconds, 4096.0);
    EXPECT_DOUBLE_EQ(sample.cpu_percent, r.expected_percent) << r.at.count();
    EXPECT_EQ(sample.memory_bytes, 4096.0);
  }
}

}  // namespace process_stats_test
}  // namespace ormela::server::metrics
