#include "systems/broadcast.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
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
// Pieces of a split record walk for each thread that can take them.
constexpr std::size_t kPiecesPerThread = 4;
// How many groups ahead of its send a room's member entries, then its members' queues, are asked
// for: far enough for each to arrive before it is read, near enough to stay until then.
constexpr std::size_t kRoomEntriesAhead = 6;
constexpr std::size_t kRoomQueuesAhead = 3;

// One area's update while it is written. The full records of changed entities are not kept: every
// subscribed area's update is written in the same walk over the changed set (in store order), so
// the walk also counts them first. Removals come in the order they go out: departures, then
// destructions. Area names and ids point into the world and the taken lists, which stay put until
// the updates are sent.
struct Group {
  std::string_view area;
  std::optional<world::AreaId> area_id;  // none for an area no entity was ever placed in
  std::size_t full_records = 0;
  std::vector<std::string_view> removals;
  Rooms::Room room;  // the area's room, found once per tick
  std::optional<MsgpackWriter> writer;  // while the update is written; none when unsubscribed or failed
  std::size_t piece = 0;  // which piece writes the full records when the writing is split
};

// The groups of one broadcast, found by area id without hashing a name (names only for removals).
// Kept in lists lent for the run: the lookup by area id holds kNoGroup everywhere between runs, so
// only the entries this run set are reset when it ends.
class Groups {
 public:
  Groups(std::size_t area_ids, std::vector<std::size_t>& by_area_id, std::vector<Group>& groups)
      : by_area_id_(by_area_id), groups_(groups) {
    if (by_area_id_.size() < area_ids) by_area_id_.resize(area_ids, kNoGroup);
  }
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;
  ~Groups() {
    for (const Group& group : groups_) {
      if (group.area_id) by_area_id_[static_cast<std::size_t>(*group.area_id)] = kNoGroup;
    }
    groups_.clear();
  }

  Group& of(world::AreaId id, const world::GameWorld& world) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= by_area_id_.size()) by_area_id_.resize(index + 1, kNoGroup);
    if (by_area_id_[index] == kNoGroup) {
      by_area_id_[index] = groups_.size();
      groups_.push_back(Group{world.area_name(id), id, 0, {}, {}, std::nullopt, 0});
    }
    return groups_[by_area_id_[index]];
  }

  // The group of an area named in a removal.
  Group& of(std::string_view area, const world::GameWorld& world) {
    if (const std::optional<world::AreaId> id = world.area_id(area)) return of(*id, world);
    for (Group& group : groups_) {
      if (!group.area_id && group.area == area) return group;
    }
    groups_.push_back(Group{area, std::nullopt, 0, {}, {}, std::nullopt, 0});
    return groups_.back();
  }

  // The group of a changed entity's area, if that area's update is being written.
  Group* writing(world::AreaId id) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= by_area_id_.size() || by_area_id_[index] == kNoGroup) return nullptr;
    Group& group = groups_[by_area_id_[index]];
    return group.writer ? &group : nullptr;
  }

  std::vector<Group>& all() { return groups_; }

 private:
  static constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t>& by_area_id_;
  std::vector<Group>& groups_;
};

// The entities of the full-record walk not yet written, oldest first: a queue of fixed room, so
// holding them back costs no allocation.
class Pending {
 public:
  static constexpr std::size_t kRoom = 2;
  struct Entry {
    world::Entity entity;
    Group* group;
  };

  // The entry pushed last, if any.
  const Entry* newest() const { return count_ == 0 ? nullptr : &entries_[(head_ + count_ - 1) % kRoom]; }
  // Adds the entry; answers the oldest one when that makes more than the room holds.
  std::optional<Entry> push(const Entry& entry) {
    std::optional<Entry> due;
    if (count_ == kRoom) due = pop();
    entries_[(head_ + count_) % kRoom] = entry;
    ++count_;
    return due;
  }
  // Takes the oldest entry, if any.
  std::optional<Entry> pop() {
    if (count_ == 0) return std::nullopt;
    const Entry oldest = entries_[head_];
    head_ = (head_ + 1) % kRoom;
    --count_;
    return oldest;
  }

 private:
  std::array<Entry, kRoom> entries_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

// A changed entity that is placed, with its area.
struct PlacedChange {
  world::Entity entity;
  world::AreaId area;
};

struct BroadcastScratch::Lists {
  std::vector<std::size_t> by_area_id;  // no group for any area between runs
  std::vector<Group> groups;            // empty between runs
  std::vector<Pending::Entry> entries;  // a split walk's records, one run's at a time
  std::vector<PlacedChange> placed;     // the placed changed entities in store order, one run's at a time
};

BroadcastScratch::BroadcastScratch() : lists_(std::make_unique<Lists>()) {}
BroadcastScratch::~BroadcastScratch() = default;
BroadcastScratch::BroadcastScratch(const BroadcastScratch&) : BroadcastScratch() {}
BroadcastScratch& BroadcastScratch::operator=(const BroadcastScratch&) { return *this; }

namespace {

void log_encode_error() {
  utils::log_line(std::string("[writer] serialize error: ") + std::string(EncodeError::kText));
}

// Runs one step of writing a group's update; a failed allocation or a message past the writer's
// limit drops that update (logged once) and leaves the others.
template <class Fn>
void write_step(Group& group, Fn&& fn) {
  try {
    fn(*group.writer);
  } catch (const std::bad_alloc&) {
    group.writer.reset();
    log_encode_error();
  } catch (const std::length_error&) {
    group.writer.reset();
    log_encode_error();
  }
}

// Writes full records in the order they are given (store order), each Pending::kRoom entities
// behind: an entity's components are asked of memory when it is added, what they point to one
// entity later, so that the memory is near by the time it is written (a tick's changed entities
// are a few among many, far apart in the store).
class RecordWalk {
 public:
  explicit RecordWalk(const world::GameWorld& world) : world_(world) {}

  void add(const Pending::Entry& entry) {
    views::prefetch_entity_view(world_, entry.entity);
    if (const Pending::Entry* newest = pending_.newest()) views::prefetch_entity_view_contents(world_, newest->entity);
    if (const std::optional<Pending::Entry> due = pending_.push(entry)) write(*due);
  }

  // Writes the entries still held back.
  void finish() {
    if (const Pending::Entry* newest = pending_.newest()) views::prefetch_entity_view_contents(world_, newest->entity);
    while (const std::optional<Pending::Entry> due = pending_.pop()) write(*due);
  }

 private:
  void write(const Pending::Entry& entry) {
    if (!entry.group->writer) return;  // an earlier record of the area failed
    write_step(*entry.group, [&](MsgpackWriter& w) {
      const std::string_view id_text = world_.id_text(entry.entity);
      write_full_delta_head(w, id_text);
      views::write_entity_view(w, world_, entry.entity, id_text);
    });
  }

  const world::GameWorld& world_;
  Pending pending_;
};

// Calls add(entry) for the full record of every changed entity (of `placed`, the placed ones)
// whose area's update is being written, in store order.
template <class Add>
void for_each_full_record(const std::vector<PlacedChange>& placed, Groups& groups, Add&& add) {
  for (const auto& [entity, area] : placed) {
    if (Group* group = groups.writing(area)) add(Pending::Entry{entity, group});
  }
}

// Writes the full records in pieces run by the workers: consecutive groups go to one piece until
// it holds about its part of the `records` (kPiecesPerThread pieces for each thread, so that a
// thread slow to start leaves its part to the others), and each piece writes its groups' records
// in store order. A group is written by one piece only, so every update's bytes are those of a
// single walk. The records are listed in `entries`, room the caller keeps from run to run.
void write_full_records_in_pieces(const world::GameWorld& world, const std::vector<PlacedChange>& placed,
                                  Groups& groups, std::size_t records, utils::ShareWorkers& workers,
                                  std::vector<Pending::Entry>& entries) {
  const std::size_t pieces = workers.threads() * kPiecesPerThread;
  // Where each piece's records start in `entries` (and, last, their end).
  std::vector<std::size_t> starts(pieces + 1, 0);
  std::size_t counted = 0;
  for (Group& group : groups.all()) {
    if (!group.writer) continue;
    group.piece = std::min(pieces - 1, counted * pieces / records);
    counted += group.full_records;
    starts[group.piece + 1] += group.full_records;
  }
  for (std::size_t p = 1; p <= pieces; ++p) starts[p] += starts[p - 1];
  entries.resize(records);
  std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
  for_each_full_record(placed, groups,
                       [&](const Pending::Entry& entry) { entries[next[entry.group->piece]++] = entry; });
  workers.run(pieces, [&](std::size_t piece) {
    RecordWalk walk(world);
    for (std::size_t i = starts[piece]; i < starts[piece + 1]; ++i) walk.add(entries[i]);
    walk.finish();
  });
}

// The update as a message, built from the same records as its frame (for receivers that keep
// messages, and only when they ask for it).
ServerMessage update_message(const world::GameWorld& world, const Group& group) {
  server_msg::StateUpdate update{std::string(group.area), {}};
  update.events.reserve(group.full_records + group.removals.size());
  if (group.area_id) {
    world.dirty.for_each([&](world::Entity entity) {
      if (world.placed_area(entity) != group.area_id) return;
      SerializedEntity view = views::serialize_entity(world, entity);
      std::string id = view.id;
      update.events.push_back(EntityDelta{std::move(id), DeltaFull{std::move(view)}});
    });
  }
  for (std::string_view id : group.removals) update.events.push_back(EntityDelta{std::string(id), DeltaDestroy{}});
  return update;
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

BroadcastStats broadcast_dirty(world::GameWorld& world, Rooms& rooms, utils::ShareWorkers* workers) {
  BroadcastScratch scratch;
  return broadcast_dirty(world, rooms, workers, scratch);
}

BroadcastStats broadcast_dirty(world::GameWorld& world, Rooms& rooms, utils::ShareWorkers* workers,
                               BroadcastScratch& scratch) {
  if (world.dirty.empty() && world.destroy_list().empty() && world.area_departures().empty()) return {};

  // Grouping by area is all the work an area without subscribers costs: a placed entity's area id
  // is read by its slot.
  BroadcastScratch::Lists& lists = scratch.lists();
  Groups groups(world.area_id_count(), lists.by_area_id, lists.groups);
  // The changed entities' areas are read once, here; the record walks below read this list.
  lists.placed.clear();
  world.dirty.for_each([&](world::Entity entity) {
    if (const std::optional<world::AreaId> area = world.placed_area(entity)) {
      lists.placed.push_back(PlacedChange{entity, *area});
      ++groups.of(*area, world).full_records;
    }
  });
  const std::vector<world::AreaDeparture> departures = world.take_area_departures();
  for (const world::AreaDeparture& departure : departures) {
    groups.of(departure.area, world).removals.push_back(departure.id);
  }
  std::vector<world::DestroyEntry> destroyed = world.take_destroy_list();
  // An entity whose id was taken over by another is removed without an announcement: its old id
  // now names the other entity.
  for (const world::DestroyEntry& entry : destroyed) {
    if (!entry.id.empty()) groups.of(entry.area, world).removals.push_back(entry.id);
  }

  BroadcastStats run;
  FramePool& pool = rooms.frame_pool();
  std::size_t full_records = 0;  // in the updates being written
  for (Group& group : groups.all()) {
    ++run.areas;
    group.room = rooms.find_room(group.area);
    if (group.room.size == 0) continue;
    std::size_t estimate =
        kUpdateHeadBytesEstimate + group.area.size() + group.full_records * kFullRecordBytesEstimate;
    for (std::string_view id : group.removals) estimate += kRemovalBytesEstimate + id.size();
    group.writer.emplace(std::vector<std::uint8_t>{});
    write_step(group, [&](MsgpackWriter& w) {
      w = MsgpackWriter(pool.take(estimate));
      write_state_update_head(w, group.area, group.full_records + group.removals.size());
    });
    if (group.writer) full_records += group.full_records;
  }

  // The full records of every subscribed area, read from the components in store order instead of
  // all over the store; split among the workers when there are enough of them.
  if (workers != nullptr && workers->threads() > 1 && full_records >= kMinRecordsToSplit) {
    write_full_records_in_pieces(world, lists.placed, groups, full_records, *workers, lists.entries);
  } else if (full_records > 0) {
    RecordWalk walk(world);
    for_each_full_record(lists.placed, groups, [&](const Pending::Entry& entry) { walk.add(entry); });
    walk.finish();
  }

  // One encoding per area, shared by every member of its room. The rooms' memory is asked for a
  // few groups ahead: member entries first, their queues once the entries are near.
  std::vector<Group>& all = groups.all();
  for (std::size_t g = 0; g < all.size(); ++g) {
    if (g + kRoomEntriesAhead < all.size()) rooms.prefetch_members(all[g + kRoomEntriesAhead].room);
    if (g + kRoomQueuesAhead < all.size()) rooms.prefetch_queues(all[g + kRoomQueuesAhead].room);
    Group& group = all[g];
    if (!group.writer) continue;
    write_step(group, [&](MsgpackWriter& w) {
      for (std::string_view id : group.removals) write_destroy_delta(w, id);
    });
    if (!group.writer) continue;
    const SharedEncodedMessage frame = pool.share(group.writer->take());
    group.writer.reset();
    add_saturating(run.serialize_calls, 1);
    add_saturating(run.sends, group.room.size);
    add_saturating(run.payload_bytes, mul_saturating(frame->size(), group.room.size));
    const auto message = [&world, &group] { return update_message(world, group); };
    rooms.send_frame_to_room(group.room, frame, message);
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
