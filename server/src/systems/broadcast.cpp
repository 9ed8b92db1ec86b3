#include "systems/broadcast.hpp"

#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/log.hpp"
#include "world/serialize.hpp"

namespace ormela::systems {
namespace {

// BCAST: the process-wide counters, added to once per broadcast run that had changes.
struct LockedBroadcastStats {
  std::mutex mutex;
  BroadcastStats stats;
};

LockedBroadcastStats& bcast() {
  static LockedBroadcastStats instance;
  return instance;
}

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

void add_saturating(std::uint64_t& sum, std::uint64_t value) { sum = value > kMaxCount - sum ? kMaxCount : sum + value; }

std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxCount / a) return kMaxCount;
  return a * b;
}

// Deltas of one area, in the order they go out.
using Groups = std::unordered_map<std::string, std::vector<EntityDelta>>;

std::vector<EntityDelta>& group_of(Groups& groups, const std::string& area) {
  auto it = groups.find(area);
  if (it == groups.end()) it = groups.emplace(area, std::vector<EntityDelta>{}).first;
  return it->second;
}

}  // namespace

void broadcast_dirty(world::GameWorld& world, Rooms& rooms) {
  if (world.dirty.empty() && world.destroy_list.empty() && world.area_departures.empty()) return;

  Groups groups;
  // Full records: each changed entity is serialized once, however often it was marked.
  for (const world::Entity entity : world.dirty) {
    const Position* pos = world.ecs.get<Position>(entity);
    if (pos == nullptr) continue;
    std::vector<EntityDelta>& group = group_of(groups, pos->area);
    SerializedEntity view = world::serialize_entity(world, entity);
    std::string id = view.id;
    group.push_back(EntityDelta{std::move(id), DeltaFull{std::move(view)}});
  }
  // Departures, then destructions, each in list order.
  std::vector<world::AreaDeparture> departures = std::exchange(world.area_departures, {});
  for (world::AreaDeparture& departure : departures) {
    group_of(groups, departure.area).push_back(EntityDelta{std::move(departure.id), DeltaDestroy{}});
  }
  std::vector<world::DestroyEntry> destroyed = std::exchange(world.destroy_list, {});
  for (const world::DestroyEntry& entry : destroyed) {
    group_of(groups, entry.area).push_back(EntityDelta{entry.id, DeltaDestroy{}});
  }

  BroadcastStats run;
  for (auto& [area, deltas] : groups) {
    ++run.areas;
    const std::uint64_t receivers = rooms.room_size(area);
    ServerMessage message = server_msg::StateUpdate{area, std::move(deltas)};
    if (receivers > 0) {
      // Encoded once per area, only to measure it; each receiving writer encodes its own copy.
      const EncodeResult encoded = encode_server_message(message);
      if (const auto* bytes = std::get_if<EncodedMessage>(&encoded)) {
        add_saturating(run.payload_bytes, mul_saturating(bytes->size(), receivers));
      }
      add_saturating(run.serialize_calls, receivers);
    }
    add_saturating(run.sends, receivers);
    rooms.broadcast_to_room(area, std::move(message));
  }

  {
    LockedBroadcastStats& shared = bcast();
    std::lock_guard lock(shared.mutex);
    if (run.areas > 0) add_saturating(shared.stats.ticks_with_deltas, 1);
    add_saturating(shared.stats.areas, run.areas);
    add_saturating(shared.stats.sends, run.sends);
    add_saturating(shared.stats.serialize_calls, run.serialize_calls);
    add_saturating(shared.stats.payload_bytes, run.payload_bytes);
  }

  world.dirty.clear();
  world.moved.clear();
  world.finalize_destroy_list(std::move(destroyed));
}

void broadcast_world_clock_if_hour_boundary(Rooms& rooms, std::uint64_t tick) {
  if (tick % kTicksPerHour != 0) return;
  rooms.broadcast_to_all(server_msg::WorldClock{tick});
}

BroadcastStats take_broadcast_stats() {
  LockedBroadcastStats& shared = bcast();
  std::lock_guard lock(shared.mutex);
  return std::exchange(shared.stats, BroadcastStats{});
}

std::string broadcast_report_line(std::uint64_t tick, const BroadcastStats& stats) {
  return "[tick " + std::to_string(tick) + "] bcast/" + std::to_string(kStatisticsWindowRuns) +
         "t ticks_with_deltas=" + std::to_string(stats.ticks_with_deltas) + " areas=" + std::to_string(stats.areas) +
         " sends=" + std::to_string(stats.sends) + " serialize_calls=" + std::to_string(stats.serialize_calls) +
         " payload_bytes=" + std::to_string(stats.payload_bytes);
}

void report_broadcast_stats(std::uint64_t tick) {
  const BroadcastStats stats = take_broadcast_stats();
  // METRICS: commit_broadcast_window(stats, kStatisticsWindowRuns) once the metrics are merged.
  log_line(broadcast_report_line(tick, stats));
}

}  // namespace ormela::systems
