#include "metrics/process_stats.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ormela::server::metrics {
namespace {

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

}  // namespace
}  // namespace ormela::server::metrics
