#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "messages.hpp"
#include "metrics/process_stats.hpp"

namespace ormela::server::metrics {

inline constexpr std::size_t kSystemSlotCount = 14;
inline constexpr std::size_t kBroadcastCounterCount = 5;

// The names of the tick pipeline's timed slots, in slot order.
inline constexpr std::array<std::string_view, kSystemSlotCount> kSystemSlotNames{
    "eat_cd", "ambient", "faction", "job", "pawn_act", "needs", "blue",
    "craft", "decay", "growth", "harvest_z", "haul_z", "forestry_z", "bcast"};

using SlotTimesNs = std::array<unsigned __int128, kSystemSlotCount>;
// Ticks with deltas, areas, sends, serialize calls, payload bytes.
using BroadcastCounters = std::array<std::uint64_t, kBroadcastCounterCount>;

// The server's own performance figures: tick wall times summed over a window, the pipeline's
// per-slot times and broadcast counters committed every window, and this process's CPU and
// memory. The game loop owns one and feeds it; commands read it. Lock order: the metrics lock
// before the process reader's lock.
class Metrics {
 public:
  // One game-loop tick took `elapsed`.
  void record_game_tick(std::chrono::nanoseconds elapsed);
  // Publishes the window: per-slot milliseconds per run, the tick figures recorded since the
  // last commit, the broadcast figures stored by the previous broadcast commit, and a fresh
  // process sample. Starts a new tick window.
  void commit_systems_window(const SlotTimesNs& slot_times_ns, std::uint64_t runs);
  // Stores the broadcast counters per tick; the next systems commit publishes them.
  void commit_broadcast_window(const BroadcastCounters& counters, std::uint64_t window);
  // The published record with live process figures.
  DebugServerPerf latest_perf_snapshot();

 private:
  void sample_process_locked();

  std::mutex metrics_mutex_;
  DebugServerPerf published_;
  double window_total_ms_ = 0.0;
  double window_max_ms_ = 0.0;
  std::uint64_t window_tick_count_ = 0;
  std::uint32_t window_over_budget_count_ = 0;
  std::array<double, kBroadcastCounterCount> window_broadcast_{};
  double last_cpu_percent_ = 0.0;
  double last_memory_mb_ = 0.0;

  std::mutex sys_mutex_;
  ProcessStatsReader sys_;
};


}  // namespace ormela::server::metrics
