#pragma once

// What the broadcast and the world clock need of the game loop's connections: an area's room with
// its size, and the two ways of handing a message out. Every hand-out is taken over by the
// receiver, never waits, and drops what a connection cannot take. An area's update is handed out
// already encoded, one frame shared by every member of its room.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "frame_pool.hpp"
#include "messages.hpp"
#include "utils/function_ref.hpp"
#include "world/prefetch.hpp"

namespace ormela::systems {

class Rooms {
 public:
  virtual ~Rooms() = default;

  // An area's room as found once in a tick: how many connections are subscribed to the area (0
  // when it has no room), and where the rooms find them again to hand them the area's update.
  // Valid while no connection joins or leaves a room (the broadcast changes none).
  struct Room {
    std::string_view area;
    std::size_t size = 0;
    const void* members = nullptr;  // the rooms' own handle; null when the area has no room
    const void* entries = nullptr;  // the rooms' own: where the members' entries lie, for hints
  };
  virtual Room find_room(std::string_view area) const = 0;
  // Hints for a loop that hands frames to many rooms in turn, so that it need not wait for each
  // room's memory: the first asks for the room's member entries, the second (called a few rooms
  // later, once those have come) for the queues of its members. Neither changes anything; rooms
  // that keep nothing far away do nothing.
  virtual void prefetch_members(const Room&) const {}
  virtual void prefetch_queues(const Room&) const {}
  // The encoded message `frame` to every connection of the room, each holding the same frame;
  // nothing without a room. `message` builds the message the frame encodes, for receivers that
  // keep messages rather than bytes (tests); it is called only during this call, if at all.
  virtual void send_frame_to_room(const Room& room, const SharedEncodedMessage& frame,
                                  utils::FunctionRef<ServerMessage()> message) = 0;
  // One copy to every registered connection.
  virtual void broadcast_to_all(ServerMessage message) = 0;
  // Where the buffers of frames handed to rooms come from and go back to.
  virtual FramePool& frame_pool() = 0;
};

// The rooms of any connection manager that offers these three operations.
template <class Manager>
class ManagerRooms final : public Rooms {
 public:
  explicit ManagerRooms(Manager& manager) : manager_(&manager) {}

  Room find_room(std::string_view area) const override {
    const Members* members = manager_->room_members(area);
    if (members == nullptr) return Room{area, 0, nullptr, nullptr};
    return Room{area, members->size(), members, members->data()};
  }
  void prefetch_members(const Room& room) const override {
    world::prefetch_bytes(room.entries, room.size * sizeof(typename Members::value_type));
  }
  void prefetch_queues(const Room& room) const override {
    if (room.members == nullptr) return;
    const Members& members = *static_cast<const Members*>(room.members);
    const std::size_t count = std::min(members.size(), kQueuesPrefetched);
    for (std::size_t i = 0; i < count; ++i) world::prefetch_bytes_for_write(members[i].queue, kQueueBytesPrefetched);
  }
  void send_frame_to_room(const Room& room, const SharedEncodedMessage& frame,
                          utils::FunctionRef<ServerMessage()> message) override {
    if (room.members == nullptr) return;
    manager_->broadcast_frame_to_members(*static_cast<const Members*>(room.members), frame,
                                         typename Manager::MessageSource(message));
  }
  void broadcast_to_all(ServerMessage message) override { manager_->broadcast_to_all(std::move(message)); }
  FramePool& frame_pool() override { return manager_->frame_pool(); }

 private:
  using Members = typename Manager::RoomMembers;
  // A room's first members whose queues are asked for ahead of a send, and how much of each queue
  // (its lock and the list of frames sit in its first lines).
  static constexpr std::size_t kQueuesPrefetched = 8;
  static constexpr std::size_t kQueueBytesPrefetched = 192;

  Manager* manager_;
};

}  // namespace ormela::systems
