#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frame_pool.hpp"
#include "messages.hpp"
#include "network/out_sink.hpp"
#include "network/outgoing_budget.hpp"
#include "network/outgoing_shares.hpp"
#include "network/server_message_codec.hpp"
#include "utils/log.hpp"
#include "utils/number_text.hpp"
#include "world/string_hash.hpp"

namespace ormela::server::network {

// A connection is a member of at most this many rooms.
inline constexpr std::size_t kMaxRoomsPerConnection = 64;
// Messages dropped for one connection are logged as one count at most this often.
inline constexpr std::chrono::seconds kDropLogInterval{1};

// The game loop's view of its clients: how to reach each registered connection, which
// connections subscribe to which area (rooms), and the player name each connection gave. Owned
// by the game loop alone; every send encodes the message once and puts the frame into each
// receiving connection's queue without waiting, so a slow client loses messages instead of holding
// the loop up.
//
// `Codec` turns a message into bytes:
//   using Outbound = ...;
//   static std::optional<std::vector<std::uint8_t>> encode(const Outbound& message, std::string& error);
//
// A room exists while it has members: the last member leaving removes it.
template <class Codec>
class BasicConnectionManager {
 public:
  using Message = typename Codec::Outbound;
  using Queue = OutSink<Message>;
  using MessageSource = network::MessageSource<Message>;
  // A member of a room with its queue at hand, so a room's fan-out looks nothing up per member;
  // no queue while the connection is not registered.
  struct RoomMember {
    std::uint64_t conn_id = 0;
    Queue* queue = nullptr;
  };
  using RoomMembers = std::vector<RoomMember>;

  BasicConnectionManager() = default;
  BasicConnectionManager(const BasicConnectionManager&) = delete;
  BasicConnectionManager& operator=(const BasicConnectionManager&) = delete;

  // Closing the sending ends lets every writer drain its queue and end.
  ~BasicConnectionManager() {
    for (auto& [conn_id, queue] : connections_) queue->close_sender();
  }

  // Files the connection's queue. Throws when there is no memory for it (nothing is filed then).
  void register_connection(std::uint64_t conn_id, std::shared_ptr<Queue> outgoing) {
    log_connection_line(conn_id, " registered");
    auto [it, inserted] = connections_.try_emplace(conn_id, outgoing);
    if (!inserted) {
      it->second->abandon();  // the queue it replaces is nobody's any more
      it->second = std::move(outgoing);
    }
    point_members_at(conn_id, it->second.get());
  }

  // Drops what the connection's queue holds and closes it (its reader has ended, so nothing that
  // waits would reach anybody soon: a client that stopped reading would keep its queue in the
  // bound on all queues until its write timed out), leaves every room and forgets the player name.
  // Logged also for an id that is not registered. Asks for no memory, so it never fails.
  void unregister_connection(std::uint64_t conn_id) noexcept {
    if (auto drops = drops_.find(conn_id); drops != drops_.end()) {
      if (drops->second.pending > 0) log_drops(conn_id, drops->second, now_());
      drops_.erase(drops);
    }
    log_connection_line(conn_id, " unregistered");
    leave_all_rooms(conn_id);
    if (auto it = connections_.find(conn_id); it != connections_.end()) {
      it->second->abandon();
      connections_.erase(it);
    }
    players_.erase(conn_id);
  }

  // Whether the connection may join the area's room: it is a member already, or a member of fewer
  // than kMaxRoomsPerConnection rooms.
  bool can_join_room(std::uint64_t conn_id, const std::string& area_id) const {
    auto member = memberships_.find(conn_id);
    if (member == memberships_.end()) return true;
    return member->second.size() < kMaxRoomsPerConnection || member->second.contains(area_id);
  }

  void join_room(std::uint64_t conn_id, const std::string& area_id) {
    utils::log_line("[net] Connection " + std::to_string(conn_id) + " joined room '" + utils::log_safe(area_id) + "'");
    if (!memberships_[conn_id].insert(area_id).second) return;
    auto queue = connections_.find(conn_id);
    rooms_[area_id].push_back(RoomMember{conn_id, queue == connections_.end() ? nullptr : queue->second.get()});
  }

  void leave_room(std::uint64_t conn_id, const std::string& area_id) {
    remove_member(area_id, conn_id);
    if (auto member = memberships_.find(conn_id); member != memberships_.end()) {
      member->second.erase(area_id);
      if (member->second.empty()) memberships_.erase(member);
    }
  }

  void leave_all_rooms(std::uint64_t conn_id) noexcept {
    auto member = memberships_.find(conn_id);
    if (member == memberships_.end()) return;
    for (const std::string& area_id : member->second) remove_member(area_id, conn_id);
    memberships_.erase(member);
  }

  // Whether a reply to the connection would be queued rather than dropped (as far as can be told
  // before it is built). When it would be dropped, it is counted as a dropped message, so a
  // caller can skip building the reply and lose nothing else. False, and nothing counted, for an id
  // that is not registered.
  bool can_reply(std::uint64_t conn_id) {
    auto it = connections_.find(conn_id);
    if (it == connections_.end()) return false;
    if (it->second->has_room()) return true;
    note_dropped(conn_id);
    return false;
  }

  // Puts the message into the connection's queue without waiting. Dropped silently for an id
  // that is not registered; dropped with a log line when the queue is full or its writer is gone.
  void send_to(std::uint64_t conn_id, const Message& message) {
    auto it = connections_.find(conn_id);
    if (it == connections_.end()) return;
    if (Frame frame = encode(message)) push(conn_id, *it->second, frame, message);
  }

  // Puts an already encoded message into the connection's queue, as `send_to` does.
  void send_frame_to(std::uint64_t conn_id, const Frame& frame, MessageSource message) {
    auto it = connections_.find(conn_id);
    if (it == connections_.end()) return;
    push(conn_id, *it->second, frame, message);
  }

  // The message is encoded once (only for a room with members) and the same frame goes to every
  // member.
  void broadcast_to_room(std::string_view area_id, const Message& message) {
    auto room = rooms_.find(area_id);
    if (room == rooms_.end() || room->second.empty()) return;
    push_to_members(room->second, encode(message), message);
  }

  // The members of the area's room, found once for a caller that hands them frames later
  // (broadcast_frame_to_members) without finding the room again; nullptr when the area has no
  // room. Valid until a connection joins or leaves a room.
  const RoomMembers* room_members(std::string_view area_id) const {
    auto room = rooms_.find(area_id);
    return room == rooms_.end() ? nullptr : &room->second;
  }

  // An already encoded message to every member of a room found by room_members: each gets the
  // same frame.
  void broadcast_frame_to_members(const RoomMembers& members, const Frame& frame, MessageSource message) {
    push_to_members(members, frame, message);
  }

  void broadcast_to_all(const Message& message) {
    if (connections_.empty()) return;
    const Frame frame = encode(message);
    if (!frame) return;
    for (const auto& [conn_id, queue] : connections_) push(conn_id, *queue, frame, message);
  }

  bool is_subscribed_to_area(std::uint64_t conn_id, const std::string& area_id) const {
    auto member = memberships_.find(conn_id);
    return member != memberships_.end() && member->second.contains(area_id);
  }

  // One of the rooms that hold the connection (which one, when there are several, is unspecified).
  std::optional<std::string> first_room_for_conn(std::uint64_t conn_id) const {
    auto member = memberships_.find(conn_id);
    if (member == memberships_.end() || member->second.empty()) return std::nullopt;
    return *member->second.begin();
  }

  // The areas whose rooms hold the connection, in ascending byte order.
  std::vector<std::string> subscribed_areas(std::uint64_t conn_id) const {
    std::vector<std::string> areas;
    if (auto member = memberships_.find(conn_id); member != memberships_.end()) {
      areas.assign(member->second.begin(), member->second.end());
    }
    std::sort(areas.begin(), areas.end());
    return areas;
  }

  // The name the connection gave in Connect, if any.
  const std::string* player_name(std::uint64_t conn_id) const {
    auto it = players_.find(conn_id);
    return it == players_.end() ? nullptr : &it->second;
  }
  void set_player_name(std::uint64_t conn_id, std::string name) { players_[conn_id] = std::move(name); }
  const std::unordered_map<std::uint64_t, std::string>& players() const { return players_; }

  // Where the outgoing queues hold back their writers' wake-ups (none: each queue wakes its
  // writer itself). `flush_writes` hands them over; the game loop calls it after each round of
  // sends, so a round costs one hand-over however many connections it reached.
  void set_writer_wakeups(std::shared_ptr<WriterWakeups> wakeups) { wakeups_ = std::move(wakeups); }
  void flush_writes() {
    if (wakeups_) wakeups_->flush();
    log_due_drops();
  }
  // How far behind the replies handed over the threads that write them have been since the last
  // call (see WriterWakeups::take_lag).
  std::chrono::steady_clock::duration take_write_lag(std::chrono::steady_clock::time_point now) {
    return wakeups_ ? wakeups_->take_lag(now) : std::chrono::steady_clock::duration::zero();
  }

  // Where the outgoing queues count their bytes (the same budget they were made with); none: no
  // bound on all of them together. When a frame that its queue would take does not fit,
  // connections are closed one at a time until it does, highest share of what waits first.
  void set_outgoing_budget(std::shared_ptr<OutgoingBudget> budget) { budget_ = std::move(budget); }
  // The clock the drop counts are logged by (steady_clock by default).
  void set_clock(std::function<std::chrono::steady_clock::time_point()> now) { now_ = std::move(now); }

  // The buffers that large frames (area views and updates) are written into and return to once
  // every receiver has sent them.
  FramePool& frame_pool() { return *frame_pool_; }

  std::size_t connection_count() const { return connections_.size(); }
  bool is_registered(std::uint64_t conn_id) const { return connections_.contains(conn_id); }

 private:
  // Keeps the room entries of a connection pointing at its current queue.
  void point_members_at(std::uint64_t conn_id, Queue* queue) {
    auto member = memberships_.find(conn_id);
    if (member == memberships_.end()) return;
    for (const std::string& area_id : member->second) {
      auto room = rooms_.find(area_id);
      if (room == rooms_.end()) continue;
      for (RoomMember& entry : room->second) {
        if (entry.conn_id == conn_id) entry.queue = queue;
      }
    }
  }

  // Takes the connection out of the area's room; the last one out removes the room.
  void remove_member(const std::string& area_id, std::uint64_t conn_id) {
    auto room = rooms_.find(area_id);
    if (room == rooms_.end()) return;
    std::erase_if(room->second, [conn_id](const RoomMember& entry) { return entry.conn_id == conn_id; });
    if (room->second.empty()) rooms_.erase(room);
  }

  static Frame encode(const Message& message) {
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = Codec::encode(message, error);
    if (!bytes) {
      utils::log_line("[writer] serialize error: " + error);
      return nullptr;
    }
    return make_frame(std::move(*bytes));
  }

  // The frame to every member of a room, in the order they joined; nothing for a frame that
  // failed to encode.
  void push_to_members(const RoomMembers& members, const Frame& frame, MessageSource message) {
    if (!frame) return;
    for (const RoomMember& member : members) {
      if (member.queue != nullptr) push(member.conn_id, *member.queue, frame, message);
    }
  }

  // The frame into the queue; when the queue would take it but the bound on all queues has no
  // room, connections are closed until it fits (or nothing more can be freed).
  void push(std::uint64_t conn_id, Queue& queue, const Frame& frame, MessageSource message) {
    PushResult result = queue.push(frame, message);
    if (result == PushResult::kOverBudget) result = close_until_it_fits(queue, frame, message);
    if (result != PushResult::kQueued) note_dropped(conn_id);
  }

  // Closes connections, highest share of what waits first (see OutgoingShares), one at a time
  // until the frame goes in. A frame larger than the whole bound would never fit: it closes
  // nobody. Ranked once; each close hands the frames it shared on to their other holders.
  PushResult close_until_it_fits(Queue& queue, const Frame& frame, MessageSource message) {
    if (!budget_ || !frame || frame->size() > budget_->limit()) return PushResult::kOverBudget;
    rank_shares();
    PushResult result = PushResult::kOverBudget;
    while (result == PushResult::kOverBudget) {
      const std::optional<std::size_t> highest = shares_.highest();
      if (!highest) break;
      const auto& [conn_id, closing] = ranked_[*highest];
      utils::NumberText id(conn_id);
      utils::NumberText waiting(closing->bytes_waiting());
      utils::log_line({"[net] Connection ", id.view(), " closed: too far behind (", waiting.view(), " bytes waiting)"});
      closing->abandon();
      shares_.close(*highest);
      result = queue.push(frame, message);
    }
    return result;
  }

  // Every connection's share of what the outgoing queues hold, as it stands now.
  void rank_shares() {
    shares_.clear();
    ranked_.clear();
    for (const auto& [conn_id, queue] : connections_) {
      const std::size_t holder = shares_.add_holder();
      ranked_.emplace_back(conn_id, queue.get());
      queue->for_each_held([this, holder](const EncodedFrame& frame) { shares_.add_copy(holder, frame); });
    }
    shares_.rank();
  }

  // Dropped messages are counted per connection and logged as one line at most once per interval.
  struct DropCount {
    std::size_t pending = 0;
    std::optional<std::chrono::steady_clock::time_point> logged_at;
  };

  void note_dropped(std::uint64_t conn_id) {
    DropCount& drops = drops_[conn_id];
    ++drops.pending;
    const auto now = now_();
    if (!drops.logged_at || now - *drops.logged_at >= kDropLogInterval) log_drops(conn_id, drops, now);
  }

  static void log_drops(std::uint64_t conn_id, DropCount& drops, std::chrono::steady_clock::time_point now) noexcept {
    utils::NumberText count(drops.pending);
    utils::NumberText id(conn_id);
    utils::log_line({"[net] Dropped ", count.view(), " messages to connection ", id.view()});
    drops.pending = 0;
    drops.logged_at = now;
  }

  // "[net] Connection {id}{what}", built without asking for memory.
  static void log_connection_line(std::uint64_t conn_id, std::string_view what) noexcept {
    utils::NumberText id(conn_id);
    utils::log_line({"[net] Connection ", id.view(), what});
  }

  // Logs the counts whose interval has passed, and forgets connections that dropped nothing for
  // a whole interval.
  void log_due_drops() {
    if (drops_.empty()) return;
    const auto now = now_();
    for (auto it = drops_.begin(); it != drops_.end();) {
      DropCount& drops = it->second;
      const bool due = !drops.logged_at || now - *drops.logged_at >= kDropLogInterval;
      if (due && drops.pending > 0) {
        log_drops(it->first, drops, now);
      } else if (due) {
        it = drops_.erase(it);
        continue;
      }
      ++it;
    }
  }

  std::shared_ptr<FramePool> frame_pool_ = FramePool::create();
  std::shared_ptr<WriterWakeups> wakeups_;
  std::shared_ptr<OutgoingBudget> budget_;  // may be empty
  // The ranking of the last frame that did not fit, and its connections in the ranking's order;
  // kept for their room.
  OutgoingShares shares_;
  std::vector<std::pair<std::uint64_t, Queue*>> ranked_;
  std::function<std::chrono::steady_clock::time_point()> now_ = [] { return std::chrono::steady_clock::now(); };
  std::unordered_map<std::uint64_t, DropCount> drops_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Queue>> connections_;
  // Each room's members in the order they joined; found by a borrowed name too, since the
  // broadcast asks for every changed area in every tick.
  std::unordered_map<std::string, RoomMembers, world::StringHash, std::equal_to<>> rooms_;
  std::unordered_map<std::uint64_t, std::string> players_;
  // The rooms of each connection, the reverse of `rooms_`, so leaving all rooms is cheap.
  std::unordered_map<std::uint64_t, std::unordered_set<std::string>> memberships_;
};

// The game loop's connections, with the server's messages.
using ConnectionManager = BasicConnectionManager<ServerMessageCodec>;

// One entry per connection that gave a player name, by connection id, each with its rooms in
// ascending byte order.
std::vector<DebugConnectionInfo> debug_connection_list(const ConnectionManager& manager);

}  // namespace ormela::server::network
