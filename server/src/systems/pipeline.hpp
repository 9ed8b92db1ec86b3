#pragma once

// The per-tick simulation pipeline: fourteen timed slots in a fixed order, some only on ticks that
// are multiples of their period, then the world clock. Every run counts into the pipeline's own
// statistics window; each 200th run closes the window, writes the systems and broadcast report
// lines and hands the window's figures to the caller, which publishes them.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

#include "jobs/job_system.hpp"
#include "systems/broadcast.hpp"
#include "systems/rooms.hpp"
#include "systems/zones.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {

// The slots, in run order.
enum class Slot : std::uint8_t {
  eating_cooldowns,
  ambient,
  faction_planning,
  jobs,
  pawn_activity,
  needs,
  blueprints,
  crafting,
  decay,
  growth,
  harvest_zones,
  haul_zones,
  forestry_zones,
  broadcast,
};
inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::broadcast) + 1;

constexpr std::size_t index(Slot slot) { return static_cast<std::size_t>(slot); }
// The slot's name in the systems report line. The published per-slot metrics name the slots in
// the same order, the three zone slots there as "harvest_z", "haul_z" and "forestry_z".
std::string_view report_key(Slot slot);
// The slot runs on ticks that are multiples of this.
std::uint64_t period(Slot slot);

__extension__ using Nanoseconds = unsigned __int128;

// The timing window: nanoseconds spent in each slot and the pipeline runs counted.
struct SystemTimings {
  std::array<Nanoseconds, kSlotCount> totals_ns{};
  std::uint64_t ticks = 0;
  friend bool operator==(const SystemTimings&, const SystemTimings&) = default;
};

// Room the slots keep from one run to the next, so that their lists reuse the memory of the last
// tick. Owned by the pipeline; a copy of the pipeline starts with its own, empty.
struct SlotScratch {
  jobs::JobScratch jobs;
  BroadcastScratch broadcast;
  // The zone tick the zone slots of one run share: read by the first of them that runs (its lists
  // keep their room from one read to the next), and marked unread at the start of every run.
  ZoneTick zone_tick;
  bool zone_tick_read = false;
};

// What a slot is given to work on.
struct SlotContext {
  world::GameWorld& world;
  Rooms& rooms;
  std::uint64_t tick;
  BroadcastStats& broadcast;  // the window's broadcast counters; the broadcast slot adds to them
  utils::ShareWorkers* workers;  // helper threads for work that splits into pieces; none: all on this thread
  SlotScratch& scratch;
};
using SlotFn = void (*)(SlotContext& context);
// The function of each slot, in slot order.
using SlotTable = std::array<SlotFn, kSlotCount>;

// The server's slot functions.
const SlotTable& server_slots();

// The figures of a closed statistics window.
struct ClosedWindow {
  SystemTimings timings;
  BroadcastStats broadcast;
  friend bool operator==(const ClosedWindow&, const ClosedWindow&) = default;
};

// The slots with the statistics window they count into. Owned by whoever runs the ticks, so two
// worlds in one process keep their figures apart.
class Pipeline {
 public:
  // With `share_helpers` threads beside the caller's for work that splits into pieces (the
  // broadcast of a large tick); none runs everything on the caller's thread.
  explicit Pipeline(const SlotTable& slots = server_slots(), std::size_t share_helpers = 0);
  // With the helper threads of `workers`, which others (the saves) may use between runs.
  Pipeline(const SlotTable& slots, std::shared_ptr<utils::ShareWorkers> workers);

  // One pipeline run for `tick`, the tick just stored in the world. On the run that closes the
  // window, writes the report lines and answers the window's figures (the window starts anew).
  std::optional<ClosedWindow> run(world::GameWorld& world, Rooms& rooms, std::uint64_t tick);

  // The same for the game loop's connection manager, lent for the duration of the call.
  template <class Manager>
    requires(!std::derived_from<Manager, Rooms>)
  std::optional<ClosedWindow> run(world::GameWorld& world, Manager& connections, std::uint64_t tick) {
    ManagerRooms<Manager> rooms(connections);
    return run(world, static_cast<Rooms&>(rooms), tick);
  }

  // The window counted so far.
  const SystemTimings& timings() const { return timings_; }
  const BroadcastStats& broadcast() const { return broadcast_; }

 private:
  SlotTable slots_;
  std::shared_ptr<utils::ShareWorkers> workers_;  // shared by copies of the pipeline; none without helpers
  SystemTimings timings_;
  BroadcastStats broadcast_;
  SlotScratch scratch_;
};

// Writes the systems report line of a closed window, then its broadcast report line.
void report_window(std::uint64_t tick, const ClosedWindow& window);

// "[tick {}] systems ms/{}t eat_cd={:.2} ... bcast={:.2}" with each slot's window total in ms.
std::string systems_report_line(std::uint64_t tick, const SystemTimings& window);

}  // namespace ormela::systems
