#include "systems/broadcast.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/log.hpp"
#include "views/serialize.hpp"

namespace ormela::systems {
namespace {

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

void add_saturating(std::uint64_t& sum, std::uint64_t value) { sum = value > kMaxCount - sum ? kMaxCount : sum + value; }

std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxCount / a) return kMaxCount;
  return a * b;
}

// Room reserved for one entity's full record before an update is written: most views are
// smaller, so the buffer seldom grows while it is written.
constexpr std::size_t kFullRecordBytesEstimate = 256;
// Room reserved for the message's head and each removal beyond its id.
constexpr std::size_t kUpdateHeadBytesEstimate = 64;
constexpr std::size_t kRemovalBytesEstimate = 16;

// What one area's update holds, in the order it goes out: the full records of changed entities,
// then the departures, then the destructions. Ids and area names point into the world and the
// taken lists, which stay put until the update is written.
struct Group {
  std::vector<world::Entity> full_records;
  std::vector<std::string_view> removals;  // departures first, then destructions
};
using Groups = std::unordered_map<std::string_view, Group>;

// The update as a message, built from the same records as its frame (for receivers that keep
// messages, and only when they ask for it).
ServerMessage update_message(const world::GameWorld& world, std::string_view area, const Group& group) {
  server_msg::StateUpdate update{std::string(area), {}};
  update.events.reserve(group.full_records.size() + group.removals.size());
  for (const world::Entity entity : group.full_records) {
    SerializedEntity view = world::serialize_entity(world, entity);
    std::string id = view.id;
    update.events.push_back(EntityDelta{std::move(id), DeltaFull{std::move(view)}});
  }
  for (std::string_view id : group.removals) update.events.push_back(EntityDelta{std::string(id), DeltaDestroy{}});
  return update;
}

// The update's bytes, written straight from the world into one reused buffer sized from an
// estimate.
SharedEncodedMessage encode_update(const world::GameWorld& world, std::string_view area, const Group& group,
                                   FramePool& pool) {
  std::size_t estimate = kUpdateHeadBytesEstimate + area.size() + group.full_records.size() * kFullRecordBytesEstimate;
  for (std::string_view id : group.removals) estimate += kRemovalBytesEstimate + id.size();
  MsgpackWriter w(pool.take(estimate));
  write_state_update_head(w, area, group.full_records.size() + group.removals.size());
  for (const world::Entity entity : group.full_records) {
    auto id = world.entity_ids().find(entity);
    write_full_delta_head(w, id != world.entity_ids().end() ? std::string_view(id->second) : std::string_view());
    world::write_entity_view(w, world, entity);
  }
  for (std::string_view id : group.removals) write_destroy_delta(w, id);
  return pool.share(w.take());
}

}  // namespace

BroadcastStats& operator+=(BroadcastStats& window, const BroadcastStats& run) {
  add_saturating(window.ticks_with_deltas, run.ticks_with_deltas);
  add_saturating(window.areas, run.areas);
  add_saturating(window.sends, run.sends);
  add_saturating(window.serialize_calls, run.serialize_calls);
  add_saturating(window.payload_bytes, run.payload_bytes);
  return window;
}

BroadcastStats broadcast_dirty(world::GameWorld& world, Rooms& rooms) {
  if (world.dirty.empty() && world.destroy_list().empty() && world.area_departures.empty()) return {};

  // Grouping by area is all the work an area without subscribers costs.
  Groups groups;
  for (const world::Entity entity : world.dirty) {
    const Position* pos = world.ecs.get<Position>(entity);
    if (pos == nullptr) continue;
    groups[pos->area].full_records.push_back(entity);
  }
  const std::vector<world::AreaDeparture> departures = std::exchange(world.area_departures, {});
  for (const world::AreaDeparture& departure : departures) groups[departure.area].removals.push_back(departure.id);
  std::vector<world::DestroyEntry> destroyed = world.take_destroy_list();
  // An entity whose id was taken over by another is removed without an announcement: its old id
  // now names the other entity.
  for (const world::DestroyEntry& entry : destroyed) {
    if (!entry.id.empty()) groups[entry.area].removals.push_back(entry.id);
  }

  BroadcastStats run;
  for (auto& [area, group] : groups) {
    ++run.areas;
    const std::string area_name(area);  // rooms are found by an owned name
    const std::uint64_t receivers = rooms.room_size(area_name);
    if (receivers == 0) continue;
    // In store order: the components are then read front to back instead of all over the store.
    std::sort(group.full_records.begin(), group.full_records.end());
    // One encoding per area, shared by every member of its room.
    SharedEncodedMessage frame;
    try {
      frame = encode_update(world, area, group, rooms.frame_pool());
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!frame) {
      log_line(std::string("[writer] serialize error: ") + std::string(EncodeError::kText));
      continue;
    }
    add_saturating(run.serialize_calls, 1);
    add_saturating(run.sends, receivers);
    add_saturating(run.payload_bytes, mul_saturating(frame->size(), receivers));
    const auto message = [&world, area = area, &group] { return update_message(world, area, group); };
    rooms.send_frame_to_room(area_name, frame, message);
  }

  if (run.areas > 0) run.ticks_with_deltas = 1;

  world.dirty.clear();
  world.finalize_destroy_list(std::move(destroyed));
  return run;
}

void broadcast_world_clock_if_hour_boundary(Rooms& rooms, std::uint64_t tick) {
  if (tick % world::kTicksPerHour != 0) return;
  rooms.broadcast_to_all(server_msg::WorldClock{tick});
}

std::string broadcast_report_line(std::uint64_t tick, const BroadcastStats& stats) {
  return "[tick " + std::to_string(tick) + "] bcast/" + std::to_string(kStatisticsWindowRuns) +
         "t ticks_with_deltas=" + std::to_string(stats.ticks_with_deltas) + " areas=" + std::to_string(stats.areas) +
         " sends=" + std::to_string(stats.sends) + " serialize_calls=" + std::to_string(stats.serialize_calls) +
         " payload_bytes=" + std::to_string(stats.payload_bytes);
}

}  // namespace ormela::systems
