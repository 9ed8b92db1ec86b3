/*
 * Checks how recorded game ticks become a performance snapshot. Tick durations gather until a
 * systems window is committed, which publishes their average, maximum and over-budget count and
 * starts the next window empty. Broadcast totals are committed apart and show up only with the
 * systems commit that follows them, so the order of the two commits matters.
 */
#include "metrics/metrics.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace ormela::server::metrics {
namespace metrics_test {

using namespace std::chrono_literals;

SlotTimesNs slots_of(unsigned __int128 each_ns) {
  SlotTimesNs slots{};
  slots.fill(each_ns);
  return slots;
}

TEST(Metrics, BeforeTheFirstWindowOnlyProcessFiguresAreLive) {
  Metrics metrics;
  // Recorded but never committed, so the average below stays 0.
  metrics.record_game_tick(10ms);
  const DebugServerPerf perf = metrics.latest_perf_snapshot();
  EXPECT_EQ(perf.tick_budget_ms, 50u);
  EXPECT_EQ(perf.window_ticks, 0u);
  EXPECT_TRUE(perf.systems_ms_per_tick.empty());
  EXPECT_EQ(perf.tick_wall_avg_ms, 0.0);
  EXPECT_GT(perf.process_memory_mb, 0.0);
}

TEST(Metrics, WindowFiguresAndTheOverBudgetEdge) {
  Metrics metrics;
  metrics.record_game_tick(50ms);        // exactly the budget: not over
  metrics.record_game_tick(50ms + 1ns);  // over
  metrics.record_game_tick(20ms);
  metrics.commit_systems_window(slots_of(400'000'000), 200);  // 2 ms per run in every slot
  DebugServerPerf perf = metrics.latest_perf_snapshot();
  EXPECT_EQ(perf.window_ticks, 200u);
  EXPECT_EQ(perf.tick_over_budget_count, 1u);
  EXPECT_DOUBLE_EQ(perf.tick_wall_max_ms, 50.000001);
  // Divides by the three ticks recorded, not by the 200 passed to the commit.
  EXPECT_DOUBLE_EQ(perf.tick_wall_avg_ms, (50.0 + 50.000001 + 20.0) / 3.0);
  ASSERT_EQ(perf.systems_ms_per_tick.size(), kSystemSlotCount);
  for (std::string_view name : kSystemSlotNames) {
    const double* ms = perf.systems_ms_per_tick.get(std::string(name));
    // Must stop the test here, since the next line dereferences the pointer.
    ASSERT_NE(ms, nullptr) << name;
    EXPECT_DOUBLE_EQ(*ms, 2.0);
  }
  // A fresh window with only fast ticks reports no overrun, and an empty window averages 0.
  metrics.record_game_tick(5ms);
  metrics.commit_systems_window(slots_of(0), 200);
  perf = metrics.latest_perf_snapshot();
  EXPECT_EQ(perf.tick_over_budget_count, 0u);
  EXPECT_DOUBLE_EQ(perf.tick_wall_avg_ms, 5.0);
  // No tick was recorded since the last commit, so the average has nothing to divide by and must
  // come out as 0, even though 200 is passed.
  metrics.commit_systems_window(slots_of(0), 200);
  EXPECT_EQ(metrics.latest_perf_snapshot().tick_wall_avg_ms, 0.0);
}

TEST(Metrics, BroadcastFiguresLagOneWindow) {
  Metrics metrics;
  metrics.commit_systems_window(slots_of(0), 200);
  // Five different totals, so that swapped fields would show: over 200 ticks they give 1, 2, 3, 4
  // and 5.
  metrics.commit_broadcast_window({200, 400, 600, 800, 1000}, 200);
  DebugServerPerf perf = metrics.latest_perf_snapshot();
  EXPECT_EQ(perf.broadcast_ticks_with_deltas_per_tick, 0.0);  // the first record has none
  metrics.commit_systems_window(slots_of(0), 200);
  perf = metrics.latest_perf_snapshot();
  EXPECT_DOUBLE_EQ(perf.broadcast_ticks_with_deltas_per_tick, 1.0);
  EXPECT_DOUBLE_EQ(perf.broadcast_areas_per_tick, 2.0);
  EXPECT_DOUBLE_EQ(perf.broadcast_sends_per_tick, 3.0);
  EXPECT_DOUBLE_EQ(perf.broadcast_serialize_calls_per_tick, 4.0);
  EXPECT_DOUBLE_EQ(perf.broadcast_payload_bytes_per_tick, 5.0);
}

}  // namespace metrics_test
}  // namespace ormela::server::metrics
