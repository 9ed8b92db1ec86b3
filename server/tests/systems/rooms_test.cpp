#include "systems/rooms.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <map>
#include <memory>
#include <vector>

#include "network/connection_manager.hpp"
#include "network/out_queue.hpp"
#include "systems/broadcast.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using Manager = net::BasicConnectionManager<ServerMessage>;
using Queue = net::OutQueue<ServerMessage>;
using Item = Queue::Item;

boost::asio::awaitable<void> drain_all(std::shared_ptr<Queue> queue, std::vector<Item>& out) {
  while (auto item = co_await queue->pop()) out.push_back(*item);
}

// Four connections: 1 and 2 subscribed to A, 3 to B, 4 to nothing.
struct Clients {
  boost::asio::io_context io;
  std::map<std::uint64_t, std::shared_ptr<Queue>> queues;
  Manager manager;

  Clients() {
    testing::internal::CaptureStderr();
    for (std::uint64_t id : {1, 2, 3, 4}) {
      queues[id] = std::make_shared<Queue>(io.get_executor());
      manager.register_connection(id, queues[id]);
    }
    manager.join_room(1, "A");
    manager.join_room(2, "A");
    manager.join_room(3, "B");
    testing::internal::GetCapturedStderr();
  }

  // Everything each connection received so far.
  std::map<std::uint64_t, std::vector<Item>> received() {
    std::map<std::uint64_t, std::vector<Item>> out;
    for (auto& [id, queue] : queues) {
      queue->close_sender();
      boost::asio::co_spawn(io, drain_all(queue, out[id]), boost::asio::detached);
    }
    io.run();
    return out;
  }
};

TEST(ManagerRoomsTest, AnAreasUpdateReachesOnlyItsSubscribersAsOneSharedMessage) {
  Clients clients;
  ManagerRooms<Manager> rooms(clients.manager);
  EXPECT_EQ(rooms.room_size("A"), 2u);
  EXPECT_EQ(rooms.room_size("C"), 0u);

  world::GameWorld world(Registry{}, events::Events{});
  const world::Entity e = world.store_entity();
  world.register_id(e, "e1");
  world.set_position(e, Position{1, 1, "A"});
  world.mark_dirty(e);
  broadcast_dirty(world, rooms);

  auto got = clients.received();
  ASSERT_EQ(got[1].size(), 1u);
  ASSERT_EQ(got[2].size(), 1u);
  EXPECT_EQ(got[1][0], got[2][0]);  // the same immutable message, not a copy per member
  const auto* update = std::get_if<server_msg::StateUpdate>(got[1][0].get());
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->area_id, "A");
  ASSERT_EQ(update->events.size(), 1u);
  EXPECT_EQ(update->events[0].id, "e1");
  EXPECT_TRUE(got[3].empty());
  EXPECT_TRUE(got[4].empty());
}

TEST(ManagerRoomsTest, TheWorldClockReachesEveryRegisteredConnection) {
  Clients clients;
  ManagerRooms<Manager> rooms(clients.manager);
  broadcast_world_clock_if_hour_boundary(rooms, 199);
  broadcast_world_clock_if_hour_boundary(rooms, 600);
  for (auto& [id, items] : clients.received()) {
    SCOPED_TRACE(id);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(*items[0], ServerMessage{server_msg::WorldClock{600}});
  }
}

}  // namespace
}  // namespace ormela::systems
