#include "systems/broadcast.hpp"

#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metrics/metrics.hpp"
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

// The deltas of one area, in the order they go out, and how many it will hold.
struct Group {
  std::vector<EntityDelta> deltas;
  std::size_t expected = 0;
};
using Groups = std::unordered_map<std::string, Group>;

Group& group_of(Groups& groups, const std::string& area) {
  auto it = groups.find(area);
  if (it == groups.end()) it = groups.emplace(area, Group{}).first;
  return it->second;
}

}  // namespace

void broadcast_dirty(world::GameWorld& world, Rooms& rooms) {
  if (world.dirty.empty() && world.destroy_list.empty() && world.area_departures.empty()) return;

  // Every group is sized before it is filled, so no view is moved again once it is built.
  Groups groups;
  std::vector<std::pair<Group*, world::Entity>> full_records;
  full_records.reserve(world.dirty.size());
  for (const world::Entity entity : world.dirty) {
    const Position* pos = world.ecs.get<Position>(entity);
    if (pos == nullptr) continue;
    Group& group = group_of(groups, pos->area);
    ++group.expected;
    full_records.emplace_back(&group, entity);
  }
  std::vector<world::AreaDeparture> departures = std::exchange(world.area_departures, {});
  for (const world::AreaDeparture& departure : departures) ++group_of(groups, departure.area).expected;
  std::vector<world::DestroyEntry> destroyed = std::exchange(world.destroy_list, {});
  for (const world::DestroyEntry& entry : destroyed) ++group_of(groups, entry.area).expected;
  for (auto& [area, group] : groups) group.deltas.reserve(group.expected);

  // Full records: each changed entity is serialized once, however often it was marked.
  for (const auto& [group, entity] : full_records) {
    EntityDelta& delta = group->deltas.emplace_back();
    DeltaFull& full = delta.delta.emplace<DeltaFull>(DeltaFull{world::serialize_entity(world, entity)});
    delta.id = full.entity.id;
  }
  // Then departures, then destructions, each in list order.
  for (world::AreaDeparture& departure : departures) {
    group_of(groups, departure.area).deltas.push_back(EntityDelta{std::move(departure.id), DeltaDestroy{}});
  }
  for (const world::DestroyEntry& entry : destroyed) {
    group_of(groups, entry.area).deltas.push_back(EntityDelta{entry.id, DeltaDestroy{}});
  }

  BroadcastStats run;
  for (auto& [area, group] : groups) {
    ++run.areas;
    const std::uint64_t receivers = rooms.room_size(area);
    ServerMessage message = server_msg::StateUpdate{area, std::move(group.deltas)};
    if (receivers > 0) {
      // Encoded here only to measure it; the connection manager encodes the one frame all receivers share.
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
  server::metrics::commit_broadcast_window(
      {stats.ticks_with_deltas, stats.areas, stats.sends, stats.serialize_calls, stats.payload_bytes},
      kStatisticsWindowRuns);
  log_line(broadcast_report_line(tick, stats));
}

}  // namespace ormela::systems
