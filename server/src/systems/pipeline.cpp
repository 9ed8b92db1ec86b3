#include "systems/pipeline.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "systems/growth.hpp"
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
constexpr std::uint64_t kZonePeriod = 10;
constexpr double kNanosPerMilli = 1'000'000.0;

// The short keys are the texts the systems report line has always shown; they stay as they are.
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
    // The three zone slots share one read of the zones and their areas, made by the first of them
    // to run: "hz" holds that whole read plus the harvest designations, while "hl" and "fz" hold
    // only their own designating (and the forestry zones' sowing).
    {"hz", kZonePeriod},
    {"hl", kZonePeriod},
    {"fz", kZonePeriod},
    {"bcast", kEveryTick},
}};

void run_timed(SlotFn fn, SlotContext& context, Nanoseconds& total) {
  const auto start = std::chrono::steady_clock::now();
  fn(context);
  const auto end = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  total += elapsed > 0 ? static_cast<Nanoseconds>(elapsed) : 0;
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

Pipeline::Pipeline(const SlotTable& slots, std::size_t share_helpers)
    : slots_(slots),
      workers_(share_helpers == 0 ? nullptr : std::make_shared<utils::ShareWorkers>(share_helpers)) {}

Pipeline::Pipeline(const SlotTable& slots, std::shared_ptr<utils::ShareWorkers> workers)
    : slots_(slots), workers_(std::move(workers)) {}

std::optional<ClosedWindow> Pipeline::run(world::GameWorld& world, Rooms& rooms, std::uint64_t tick) {
  scratch_.zone_tick_read = false;
  SlotContext context{world, rooms, tick, broadcast_, workers_.get(), scratch_};
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const auto slot = static_cast<Slot>(i);
    if (tick % period(slot) == 0) run_timed(slots_[i], context, timings_.totals_ns[i]);
  }
  broadcast_world_clock_if_hour_boundary(rooms, tick);
  ++timings_.ticks;
  if (timings_.ticks < kStatisticsWindowRuns) return std::nullopt;
  ClosedWindow closed{std::exchange(timings_, SystemTimings{}), std::exchange(broadcast_, BroadcastStats{})};
  report_window(tick, closed);
  return closed;
}

std::string systems_report_line(std::uint64_t tick, const SystemTimings& window) {
  std::string line =
      "[tick " + std::to_string(tick) + "] systems ms/" + std::to_string(kStatisticsWindowRuns) + "t";
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", static_cast<double>(window.totals_ns[i]) / kNanosPerMilli);
    line += ' ';
    line += kSlots[i].report_key;
    line += '=';
    line += value;
  }
  return line;
}

void report_window(std::uint64_t tick, const ClosedWindow& window) {
  utils::log_line(systems_report_line(tick, window.timings));
  utils::log_line(broadcast_report_line(tick, window.broadcast));
}

}  // namespace ormela::systems
