/*
 * Collects tick times and broadcast rates in window fields, then copies them into published_ when
 * a systems window is committed. Broadcast rates wait in window_broadcast_ for that commit, while
 * process figures are also refreshed on each snapshot. All of this state is guarded by
 * metrics_mutex_.
 */
#include "metrics/metrics.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace ormela::server::metrics {
namespace {

constexpr double kNanosPerMs = 1e6;
constexpr double kBytesPerMiB = 1048576.0;

}  // namespace

void Metrics::record_game_tick(std::chrono::nanoseconds elapsed) {
  const double ms = static_cast<double>(elapsed.count()) / kNanosPerMs;
  std::lock_guard lock(metrics_mutex_);
  window_total_ms_ += ms;
  if (ms > window_max_ms_) window_max_ms_ = ms;
  // The comparison is strict: a tick that takes exactly the budget is not counted.
  if (ms > static_cast<double>(kTickBudgetMs)) ++window_over_budget_count_;  // over the tick budget
  ++window_tick_count_;
}

void Metrics::commit_systems_window(const SlotTimesNs& slot_times_ns, std::uint64_t runs) {
  // Built before the lock is taken, so the string allocations do not hold up other callers.
  OrderedMap<std::string, double> per_slot;
  for (std::size_t i = 0; i < kSystemSlotCount; ++i) {
    per_slot.insert_or_assign(std::string(kSystemSlotNames[i]),
                              static_cast<double>(slot_times_ns[i]) / static_cast<double>(runs) / kNanosPerMs);
  }
  std::lock_guard lock(metrics_mutex_);
  // The floor of 1 makes a window without ticks average 0; ticks of 10, 20 and 30 ms average 20.
  const double avg = window_total_ms_ / static_cast<double>(std::max<std::uint64_t>(window_tick_count_, 1));
  published_.systems_ms_per_tick = std::move(per_slot);
  published_.tick_budget_ms = kTickBudgetMs;
  published_.window_ticks = runs;
  published_.tick_wall_avg_ms = avg;
  published_.tick_wall_max_ms = window_max_ms_;
  published_.tick_over_budget_count = window_over_budget_count_;
  published_.broadcast_ticks_with_deltas_per_tick = window_broadcast_[0];
  published_.broadcast_areas_per_tick = window_broadcast_[1];
  published_.broadcast_sends_per_tick = window_broadcast_[2];
  published_.broadcast_serialize_calls_per_tick = window_broadcast_[3];
  published_.broadcast_payload_bytes_per_tick = window_broadcast_[4];
  // These earlier figures stand if the sample at the end of this commit fails; otherwise it
  // overwrites them.
  published_.process_cpu_percent = last_cpu_percent_;
  published_.process_memory_mb = last_memory_mb_;
  // Only the tick figures restart; window_broadcast_ keeps its rates until the next broadcast
  // commit replaces them.
  window_total_ms_ = 0.0;
  window_max_ms_ = 0.0;
  window_tick_count_ = 0;
  window_over_budget_count_ = 0;
  sample_process_locked();
}

void Metrics::commit_broadcast_window(const BroadcastCounters& counters, std::uint64_t window) {
  // A window of 0 is divided as 1; 600 sends over 300 ticks are stored as 2.0.
  const double w = static_cast<double>(std::max<std::uint64_t>(window, 1));
  std::lock_guard lock(metrics_mutex_);
  for (std::size_t i = 0; i < kBroadcastCounterCount; ++i) {
    window_broadcast_[i] = static_cast<double>(counters[i]) / w;
  }
}

DebugServerPerf Metrics::latest_perf_snapshot() {
  std::lock_guard lock(metrics_mutex_);
  sample_process_locked();
  return published_;
}

// Call with metrics_mutex_ held, since it writes published_; sys_mutex_ is taken second, in the
// class's lock order.
void Metrics::sample_process_locked() {
  std::lock_guard lock(sys_mutex_);
  const std::optional<ProcessSample> sample = sys_.sample();
  if (!sample) return;
  last_cpu_percent_ = sample->cpu_percent;
  last_memory_mb_ = sample->memory_bytes / kBytesPerMiB;
  published_.process_cpu_percent = last_cpu_percent_;
  published_.process_memory_mb = last_memory_mb_;
}

}  // namespace ormela::server::metrics
