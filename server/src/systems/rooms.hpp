#pragma once

// What the broadcast and the world clock need of the game loop's connections: the size of an
// area's room and the two ways of handing a message out. Every hand-out is taken over by the
// receiver, never waits, and drops what a connection cannot take.

#include <cstddef>
#include <string>

#include "messages.hpp"

namespace ormela::systems {

class Rooms {
 public:
  virtual ~Rooms() = default;

  // Number of connections subscribed to the area; 0 when the area has no room.
  virtual std::size_t room_size(const std::string& area) const = 0;
  // One copy (or one shared immutable message) to every connection of the area's room; nothing
  // without a room or with an empty one.
  virtual void broadcast_to_room(const std::string& area, ServerMessage message) = 0;
  // One copy to every registered connection.
  virtual void broadcast_to_all(ServerMessage message) = 0;
};

// The rooms of any connection manager that offers these three operations.
template <class Manager>
class ManagerRooms final : public Rooms {
 public:
  explicit ManagerRooms(Manager& manager) : manager_(&manager) {}

  std::size_t room_size(const std::string& area) const override { return manager_->room_size(area); }
  void broadcast_to_room(const std::string& area, ServerMessage message) override {
    manager_->broadcast_to_room(area, std::move(message));
  }
  void broadcast_to_all(ServerMessage message) override { manager_->broadcast_to_all(std::move(message)); }

 private:
  Manager* manager_;
};

}  // namespace ormela::systems
