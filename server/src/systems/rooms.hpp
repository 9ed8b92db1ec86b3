#pragma once

// What the broadcast and the world clock need of the game loop's connections: the size of an
// area's room and the two ways of handing a message out. Every hand-out is taken over by the
// receiver, never waits, and drops what a connection cannot take. An area's update is handed out
// already encoded, one frame shared by every member of its room.

#include <cstddef>
#include <string_view>

#include "frame_pool.hpp"
#include "messages.hpp"
#include "utils/function_ref.hpp"

namespace ormela::systems {

class Rooms {
 public:
  virtual ~Rooms() = default;

  // Number of connections subscribed to the area; 0 when the area has no room.
  virtual std::size_t room_size(std::string_view area) const = 0;
  // The encoded message `frame` to every connection of the area's room, each holding the same
  // frame; nothing without a room. `message` builds the message the frame encodes, for receivers
  // that keep messages rather than bytes (tests); it is called only during this call, if at all.
  virtual void send_frame_to_room(std::string_view area, const SharedEncodedMessage& frame,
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

  std::size_t room_size(std::string_view area) const override { return manager_->room_size(area); }
  void send_frame_to_room(std::string_view area, const SharedEncodedMessage& frame,
                          utils::FunctionRef<ServerMessage()> message) override {
    manager_->broadcast_frame_to_room(area, frame, typename Manager::MessageSource(message));
  }
  void broadcast_to_all(ServerMessage message) override { manager_->broadcast_to_all(std::move(message)); }
  FramePool& frame_pool() override { return manager_->frame_pool(); }

 private:
  Manager* manager_;
};

}  // namespace ormela::systems
