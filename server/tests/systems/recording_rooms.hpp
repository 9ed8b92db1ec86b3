#pragma once

// Rooms for tests: fixed room sizes, and every hand-out recorded as it was made. A frame handed to
// a room must hold exactly the encoding of the message it stands for; the test fails otherwise.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "systems/rooms.hpp"

namespace ormela::systems {

class RecordingRooms final : public Rooms {
 public:
  std::map<std::string, std::size_t, std::less<>> sizes;
  std::vector<std::pair<std::string, ServerMessage>> to_rooms;
  std::vector<ServerMessage> to_all;
  std::vector<SharedEncodedMessage> frames;  // of the hand-outs to rooms, in order

  Room find_room(std::string_view area) const override {
    auto it = sizes.find(area);
    return it == sizes.end() ? Room{area, 0, nullptr} : Room{area, it->second, &it->second};
  }
  void send_frame_to_room(const Room& room, const SharedEncodedMessage& frame,
                          utils::FunctionRef<ServerMessage()> message) override {
    if (room.members == nullptr) return;
    ServerMessage built = message();
    const EncodeResult encoded = encode_server_message(built);
    EXPECT_TRUE(frame != nullptr && std::get<EncodedMessage>(encoded) == *frame)
        << "the frame handed to room '" << room.area << "' does not encode its message";
    frames.push_back(frame);
    to_rooms.emplace_back(std::string(room.area), std::move(built));
  }
  void broadcast_to_all(ServerMessage message) override { to_all.push_back(std::move(message)); }
  FramePool& frame_pool() override { return *pool; }
  std::shared_ptr<FramePool> pool = FramePool::create();

  // The StateUpdate handed to the area's room; fails the test when there is not exactly one.
  const server_msg::StateUpdate* update_for(const std::string& area) const {
    const server_msg::StateUpdate* found = nullptr;
    int count = 0;
    for (const auto& [to, message] : to_rooms) {
      if (to != area) continue;
      ++count;
      found = std::get_if<server_msg::StateUpdate>(&message);
    }
    return count == 1 ? found : nullptr;
  }
};

}  // namespace ormela::systems
