#include "systems/rooms.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../support/recording_queue.hpp"
#include "network/connection_manager.hpp"
#include "systems/broadcast.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace rooms_test {

using Manager = server::network::ConnectionManager;
using Queue = testing_support::RecordingQueue<ServerMessage>;

// Four connections: 1 and 2 subscribed to A, 3 to B, 4 to nothing.
struct Clients {
  std::map<std::uint64_t, std::shared_ptr<Queue>> queues;
  Manager manager;

  Clients() {
    ::testing::internal::CaptureStderr();
    for (std::uint64_t id : {1, 2, 3, 4}) {
      queues[id] = std::make_shared<Queue>();
      manager.register_connection(id, queues[id]);
    }
    manager.join_room(1, "A");
    manager.join_room(2, "A");
    manager.join_room(3, "B");
    ::testing::internal::GetCapturedStderr();
  }

  // Everything each connection received so far.
  std::map<std::uint64_t, std::vector<ServerMessage>> received() const {
    std::map<std::uint64_t, std::vector<ServerMessage>> out;
    for (const auto& [id, queue] : queues) out[id] = queue->messages();
    return out;
  }
};

TEST(ManagerRoomsTest, AnAreasUpdateReachesOnlyItsSubscribersAsOneSharedMessage) {
  Clients clients;
  ManagerRooms<Manager> rooms(clients.manager);
  EXPECT_EQ(rooms.find_room("A").size, 2u);
  EXPECT_EQ(rooms.find_room("C").size, 0u);

  world::GameWorld world(registry::Registry{}, world::Events{});
  const world::Entity e = world.store_entity();
  world.register_id(e, "e1");
  world.set_position(e, Position{1, 1, "A"});
  world.mark_dirty(e);
  broadcast_dirty(world, rooms);

  auto got = clients.received();
  ASSERT_EQ(got[1].size(), 1u);
  ASSERT_EQ(got[2].size(), 1u);
  // Encoded once: both members hold the same frame, not a copy each.
  EXPECT_EQ(clients.queues[1]->frames().at(0), clients.queues[2]->frames().at(0));
  const auto* update = std::get_if<server_msg::StateUpdate>(&got[1][0]);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->area_id, "A");
  ASSERT_EQ(update->events.size(), 1u);
  EXPECT_EQ(update->events[0].id, "e1");
  EXPECT_TRUE(got[3].empty());
  EXPECT_TRUE(got[4].empty());
}

// More areas changed in one tick than the broadcast looks ahead over, rooms with members and areas
// without a room between them: each subscriber gets its own area's update and nothing else.
TEST(ManagerRoomsTest, ManyAreasInOneTickEachReachOnlyTheirSubscribers) {
  Clients clients;
  ::testing::internal::CaptureStderr();
  for (std::uint64_t id = 5; id <= 12; ++id) {
    clients.queues[id] = std::make_shared<Queue>();
    clients.manager.register_connection(id, clients.queues[id]);
    clients.manager.join_room(id, "R" + std::to_string(id));
  }
  ::testing::internal::GetCapturedStderr();
  ManagerRooms<Manager> rooms(clients.manager);

  world::GameWorld world(registry::Registry{}, world::Events{});
  for (int i = 0; i < 16; ++i) {
    // R1..R4, R13 and R14 have no room; A has two members, B one, R5..R12 one each.
    const std::string area = i == 0 ? "A" : i == 15 ? "B" : "R" + std::to_string(i);
    const world::Entity e = world.store_entity();
    world.register_id(e, "e" + std::to_string(i));
    world.set_position(e, Position{1, 1, area});
    world.mark_dirty(e);
  }
  broadcast_dirty(world, rooms);

  for (const auto& [id, items] : clients.received()) {
    SCOPED_TRACE(id);
    const std::string want = id <= 2 ? "A" : id == 3 ? "B" : id == 4 ? "" : "R" + std::to_string(id);
    if (want.empty()) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    const auto* update = std::get_if<server_msg::StateUpdate>(&items[0]);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->area_id, want);
    EXPECT_EQ(update->events.size(), 1u);
  }
}

TEST(ManagerRoomsTest, TheWorldClockReachesEveryRegisteredConnection) {
  Clients clients;
  ManagerRooms<Manager> rooms(clients.manager);
  broadcast_world_clock_if_hour_boundary(rooms, 199);
  broadcast_world_clock_if_hour_boundary(rooms, 600);
  for (auto& [id, items] : clients.received()) {
    SCOPED_TRACE(id);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], ServerMessage{server_msg::WorldClock{600}});
  }
}

}  // namespace rooms_test
}  // namespace ormela::systems
