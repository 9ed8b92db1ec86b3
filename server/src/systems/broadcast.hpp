#pragma once

// The broadcast of changes: at the end of every tick the world's recorded changes (entities marked
// changed, area departures, queued destructions) become one `StateUpdate` per area that has
// subscribers, written once straight from the world and handed as one shared frame to every member
// of that area's room; then the records are cleared and the destroyed entities removed. Also the world clock, sent to every connection once per in-game hour.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "systems/rooms.hpp"
#include "utils/share_workers.hpp"
#include "world/game_time.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {

// Pipeline runs in one statistics window.
inline constexpr std::uint64_t kStatisticsWindowRuns = 200;

// The broadcast counters of one statistics window.
struct BroadcastStats {
  std::uint64_t ticks_with_deltas = 0;  // broadcast runs that produced at least one area group
  std::uint64_t areas = 0;              // area groups, subscribed or not
  std::uint64_t sends = 0;              // messages the rooms were asked to deliver (one per receiver)
  std::uint64_t serialize_calls = 0;    // encodings made: one per area with subscribers
  std::uint64_t payload_bytes = 0;      // encoded size of each group's message times its receivers
  friend bool operator==(const BroadcastStats&, const BroadcastStats&) = default;
};

// From this many full records in a tick on, the broadcast splits writing them among its workers.
// Below it (a world of a thousand pawns changes about a thousand entities a tick) the walk takes a
// few tenths of a millisecond and stays on the caller's thread.
inline constexpr std::size_t kMinRecordsToSplit = 2048;

// Adds the counters of `run` to `window`, each sum held at the largest 64-bit value.
BroadcastStats& operator+=(BroadcastStats& window, const BroadcastStats& run);

// Sends the tick's changes and clears them, answering the run's counters. Within an area's message
// come first the full records of changed entities, then removals for departures, then removals for
// destroyed entities. An area without subscribers is counted but costs no view and no encoding. A
// tick without any change sends nothing and answers zero counters. With `workers`, the full records
// of a tick that has many are written by the workers, area by area, into the same bytes.
BroadcastStats broadcast_dirty(world::GameWorld& world, Rooms& rooms, utils::ShareWorkers* workers = nullptr);

// Room the broadcast keeps from one run to the next: its lists of areas and of records to write
// reuse the last run's memory instead of growing anew every tick. Holds nothing between runs; a
// copy starts empty.
class BroadcastScratch {
 public:
  struct Lists;

  BroadcastScratch();
  ~BroadcastScratch();
  BroadcastScratch(const BroadcastScratch&);
  BroadcastScratch& operator=(const BroadcastScratch&);

  Lists& lists() { return *lists_; }

 private:
  std::unique_ptr<Lists> lists_;
};

// The same, with lists kept in `scratch` between runs.
BroadcastStats broadcast_dirty(world::GameWorld& world, Rooms& rooms, utils::ShareWorkers* workers,
                               BroadcastScratch& scratch);

// `WorldClock` with the tick to every connection when the tick is a multiple of an hour.
void broadcast_world_clock_if_hour_boundary(Rooms& rooms, std::uint64_t tick);

// "[tick {}] bcast/{}t ticks_with_deltas={} areas={} sends={} serialize_calls={} payload_bytes={}"
std::string broadcast_report_line(std::uint64_t tick, const BroadcastStats& stats);

}  // namespace ormela::systems
