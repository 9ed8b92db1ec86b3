/*
 * Runs one tick's slots in table order, each only when its period divides the tick, then the world
 * clock. Elapsed times go into one timing window shared by the whole process, so several worlds
 * would add to the same figures. After the clock the run is counted; the run that fills the window
 * takes it out, publishes its totals to the metrics and writes the report lines.
 */
#include "systems/mod.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "metrics/metrics.hpp"
#include "systems/slots.hpp"
#include "utils/log.hpp"

namespace ormela::systems {
namespace {

struct SlotInfo {
  std::string_view report_key;
  std::uint64_t period;
};

constexpr std::uint64_t kEveryTick = 1;
constexpr std::uint64_t kFactionPeriod = 20;
constexpr std::uint64_t kGrowthPeriod = 100;
constexpr std::uint64_t kZonePeriod = 10;
constexpr double kNanosPerMilli = 1'000'000.0;

// Looked up by slot number, so the rows must keep the order of `Slot`; a swapped pair would trade
// periods and report names.
constexpr std::array<SlotInfo, kSlotCount> kSlots = {{
    {"eat_cd", kEveryTick},
    {"ambient", kEveryTick},
    {"faction", kFactionPeriod},
    {"job", kEveryTick},
    {"pawn_act", kEveryTick},
    {"needs", kEveryTick},
    {"blue", kEveryTick},
    {"craft", kEveryTick},
    {"decay", kEveryTick},  // timed every tick; the system itself acts on multiples of 10
    {"growth", kGrowthPeriod},
    {"hz", kZonePeriod},
    {"hl", kZonePeriod},
    {"fz", kZonePeriod},
    {"bcast", kEveryTick},
}};

static_assert(kSlotCount == server::metrics::kSystemSlotCount, "the metrics publish one figure per slot");

// TIMINGS: the process-wide timing window.
struct LockedTimings {
  std::mutex mutex;
  SystemTimings window;
};

LockedTimings& timings() {
  static LockedTimings instance;
  return instance;
}

// The lock is taken only after `fn` has returned, so a slot never runs under it and waiting for it
// is not timed.
void run_timed(Slot slot, SlotFn fn, SlotContext& context) {
  const auto start = std::chrono::steady_clock::now();
  fn(context);
  const auto end = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  const Nanoseconds ns = elapsed > 0 ? static_cast<Nanoseconds>(elapsed) : 0;
  LockedTimings& shared = timings();
  std::lock_guard lock(shared.mutex);
  shared.window.totals_ns[index(slot)] += ns;
}

// Counts the run; at the window's last run takes the whole window (leaving it empty).
std::optional<SystemTimings> count_run() {
  // Counting, testing and emptying happen under one lock, so time added by another thread lands
  // either in the window taken or in the next.
  LockedTimings& shared = timings();
  std::lock_guard lock(shared.mutex);
  ++shared.window.ticks;
  if (shared.window.ticks < kStatisticsWindowRuns) return std::nullopt;
  return std::exchange(shared.window, SystemTimings{});
}

}  // namespace

std::string_view report_key(Slot slot) { return kSlots[index(slot)].report_key; }
std::uint64_t period(Slot slot) { return kSlots[index(slot)].period; }

const SlotTable& server_slots() {
  static constexpr SlotTable kTable = {
      slots::eat_cooldowns, slots::ambient, slots::faction_planning, slots::jobs,
      slots::pawn_activity, slots::needs,   slots::blueprints,       slots::craft,
      slots::decay,         slots::growth,  slots::harvest_zones,    slots::haul_zones,
      slots::forestry_zones, slots::broadcast,
  };
  return kTable;
}

void run_systems(world::GameWorld& world, Rooms& rooms, std::uint64_t tick) {
  run_systems(world, rooms, tick, server_slots());
}

void run_systems(world::GameWorld& world, Rooms& rooms, std::uint64_t tick, const SlotTable& slots) {
  SlotContext context{world, rooms, tick};
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const auto slot = static_cast<Slot>(i);
    // Tick 30 runs the zone slots (period 10) but not faction planning (20) or growth (100); tick
    // 0 runs all.
    if (tick % period(slot) == 0) run_timed(slot, slots[i], context);
  }
  broadcast_world_clock_if_hour_boundary(rooms, tick);

  // The window is already a private copy here, so publishing and logging hold no timing lock.
  if (std::optional<SystemTimings> window = count_run()) {
    server::metrics::commit_systems_window(window->totals_ns, window->ticks);
    report_timings(tick, *window);
  }
}

std::string systems_report_line(std::uint64_t tick, const SystemTimings& window) {
  std::string line =
      "[tick " + std::to_string(tick) + "] systems ms/" + std::to_string(kStatisticsWindowRuns) + "t";
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    char value[64];
    // A window sum, not an average per tick: 3,000,000 ns over the 200 runs prints as 3.00.
    std::snprintf(value, sizeof value, "%.2f", static_cast<double>(window.totals_ns[i]) / kNanosPerMilli);
    line += ' ';
    line += kSlots[i].report_key;
    line += '=';
    line += value;
  }
  return line;
}

void report_timings(std::uint64_t tick, const SystemTimings& window) {
  log_line(systems_report_line(tick, window));
  report_broadcast_stats(tick);
}

}  // namespace ormela::systems
