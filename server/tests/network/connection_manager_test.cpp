#include "network/connection_manager.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "../support/recording_queue.hpp"
#include "../support/stderr_capture.hpp"
#include "network/out_queue.hpp"
#include "network/outgoing_budget.hpp"

namespace ormela::server::network {
namespace connection_manager_test {

// Text out; the text "unencodable" does not encode.
struct TextCodec {
  using Outbound = std::string;
  static std::optional<std::vector<std::uint8_t>> encode(const std::string& message, std::string& error) {
    if (message == "unencodable") {
      error = "cannot encode";
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(message.begin(), message.end());
  }
};

using Manager = BasicConnectionManager<TextCodec>;
using Queue = OutQueue<std::string>;

class ConnectionManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Queue> add(std::uint64_t conn_id, std::size_t capacity = kOutgoingQueueCapacity) {
    auto queue = std::make_shared<Queue>(ioc_.get_executor(), capacity);
    manager_.register_connection(conn_id, queue);
    return queue;
  }
  // How many members the area's room holds; 0 for an area without a room.
  std::size_t room_size(std::string_view area_id) const {
    const Manager::RoomMembers* members = manager_.room_members(area_id);
    return members == nullptr ? 0 : members->size();
  }

  boost::asio::io_context ioc_;
  Manager manager_;
};

TEST_F(ConnectionManagerTest, RoomsHoldMembersOnceAndVanishWhenEmpty) {
  testing_support::StderrCapture log;
  add(1);
  manager_.join_room(1, "map_a");
  manager_.join_room(1, "map_a");
  EXPECT_EQ(room_size("map_a"), 1u);
  EXPECT_TRUE(manager_.is_subscribed_to_area(1, "map_a"));
  // A room for an area without a map is fine, and joining needs no registration.
  manager_.join_room(7, "nowhere");
  EXPECT_EQ(room_size("nowhere"), 1u);
  manager_.leave_room(1, "map_a");
  EXPECT_EQ(room_size("map_a"), 0u);
  EXPECT_FALSE(manager_.is_subscribed_to_area(1, "map_a"));
  EXPECT_EQ(manager_.first_room_for_conn(1), std::nullopt);
  manager_.leave_room(1, "never_joined");  // no effect
  const std::string text = log.text();
  const std::string join = "[net] Connection 1 joined room 'map_a'\n";
  EXPECT_NE(text.find(join + join), std::string::npos);
}

TEST_F(ConnectionManagerTest, UnregisterLeavesAllRoomsForgetsNameAndClosesQueue) {
  testing_support::StderrCapture log;
  auto queue = add(3);
  add(4);
  for (const char* area : {"map_a", "map_b", "map_c"}) manager_.join_room(3, area);
  manager_.join_room(4, "map_b");
  manager_.set_player_name(3, "ann");
  EXPECT_EQ(manager_.subscribed_areas(3), (std::vector<std::string>{"map_a", "map_b", "map_c"}));
  manager_.unregister_connection(3);
  EXPECT_EQ(room_size("map_a"), 0u);
  EXPECT_EQ(room_size("map_b"), 1u);
  EXPECT_EQ(room_size("map_c"), 0u);
  EXPECT_EQ(manager_.player_name(3), nullptr);
  EXPECT_FALSE(manager_.is_registered(3));
  EXPECT_FALSE(queue->try_push(make_frame({'x'})));
  manager_.unregister_connection(99);
  EXPECT_TRUE(log.contains("[net] Connection 3 registered\n"));
  EXPECT_TRUE(log.contains("[net] Connection 3 unregistered\n"));
  EXPECT_TRUE(log.contains("[net] Connection 99 unregistered\n"));
}

TEST_F(ConnectionManagerTest, SendsReachOnlyTheirTargets) {
  auto q1 = add(1);
  auto q2 = add(2);
  auto q3 = add(3);
  manager_.join_room(1, "map_a");
  manager_.join_room(2, "map_a");
  manager_.join_room(3, "map_b");
  manager_.send_to(2, "direct");
  manager_.send_to(42, "nobody");  // not registered: dropped silently
  manager_.broadcast_to_room("map_a", "room");
  manager_.broadcast_to_room("map_none", "lost");
  manager_.broadcast_to_all("all");
  EXPECT_EQ(q1->size(), 2u);
  EXPECT_EQ(q2->size(), 3u);
  EXPECT_EQ(q3->size(), 1u);
}

TEST_F(ConnectionManagerTest, RoomSendsReachTheQueueTheConnectionHasNow) {
  testing_support::StderrCapture log;
  // Joined before registering; registered again with a new queue; gone and back with another.
  manager_.join_room(1, "map_a");
  manager_.broadcast_to_room("map_a", "before");  // nobody to reach yet
  auto first = add(1);
  manager_.join_room(2, "map_a");
  auto other = add(2);
  manager_.broadcast_to_room("map_a", "one");
  auto second = add(1);
  manager_.broadcast_to_room("map_a", "two");
  manager_.unregister_connection(1);
  manager_.broadcast_to_room("map_a", "three");
  auto third = add(1);  // registered again, but it left its rooms when it went
  ASSERT_NE(manager_.room_members("map_a"), nullptr);
  EXPECT_EQ(manager_.room_members("nowhere"), nullptr);
  manager_.broadcast_frame_to_members(*manager_.room_members("map_a"), make_frame({'f'}), std::string("f"));
  EXPECT_EQ(first->size(), 1u);
  EXPECT_EQ(second->size(), 1u);
  EXPECT_EQ(third->size(), 0u);
  EXPECT_EQ(other->size(), 4u);
  EXPECT_EQ(room_size("map_a"), 1u);
}

TEST_F(ConnectionManagerTest, FullOrClosedQueueDropsWithLogLine) {
  testing_support::StderrCapture log;
  auto full = add(5, 1);
  auto gone = add(6);
  gone->close_receiver();
  manager_.send_to(5, "fits");
  manager_.send_to(5, "dropped");
  manager_.send_to(6, "dropped");
  EXPECT_EQ(full->size(), 1u);
  EXPECT_TRUE(log.contains("[net] Dropped 1 messages to connection 5\n"));
  EXPECT_TRUE(log.contains("[net] Dropped 1 messages to connection 6\n"));
}

TEST_F(ConnectionManagerTest, ARoomMessageIsEncodedOnceAndSharedByEveryMember) {
  testing_support::StderrCapture log;
  auto a = std::make_shared<testing_support::RecordingQueue<std::string>>();
  auto b = std::make_shared<testing_support::RecordingQueue<std::string>>();
  manager_.register_connection(1, a);
  manager_.register_connection(2, b);
  manager_.join_room(1, "map_a");
  manager_.join_room(2, "map_a");
  manager_.broadcast_to_room("map_a", "update");
  manager_.broadcast_to_all("clock");
  manager_.broadcast_to_room("map_a", "unencodable");  // dropped for everyone, logged once
  ASSERT_EQ(a->frames().size(), 2u);
  ASSERT_EQ(b->frames().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(a->frames()[i], b->frames()[i]);  // one frame, not a copy each
  EXPECT_EQ(*a->frames()[0], (std::vector<std::uint8_t>{'u', 'p', 'd', 'a', 't', 'e'}));
  const std::string text = log.text();
  EXPECT_NE(text.find("[writer] serialize error: cannot encode\n"), std::string::npos);
  EXPECT_EQ(text.find("serialize error", text.find("serialize error") + 1), std::string::npos);
}

TEST_F(ConnectionManagerTest, CanReplyAnswersWhetherAReplyWouldBeQueued) {
  testing_support::StderrCapture log;
  auto full = add(5, 1);
  add(6);
  manager_.send_to(5, "fits");
  EXPECT_FALSE(manager_.can_reply(5));  // full: dropped, and counted as a dropped message
  EXPECT_TRUE(manager_.can_reply(6));
  EXPECT_FALSE(manager_.can_reply(42));  // not registered: silently nothing
  const std::string text = log.text();
  EXPECT_NE(text.find("[net] Dropped 1 messages to connection 5\n"), std::string::npos);
  EXPECT_EQ(text.find("connection 6"), std::string::npos);
  EXPECT_EQ(text.find("connection 42"), std::string::npos);
}

TEST_F(ConnectionManagerTest, AConnectionJoinsAtMost64Rooms) {
  testing_support::StderrCapture log;
  for (std::size_t i = 0; i < kMaxRoomsPerConnection; ++i) {
    const std::string area = "map_" + std::to_string(i);
    ASSERT_TRUE(manager_.can_join_room(1, area));
    manager_.join_room(1, area);
  }
  EXPECT_FALSE(manager_.can_join_room(1, "map_new"));
  EXPECT_TRUE(manager_.can_join_room(1, "map_0"));  // a member already
  EXPECT_TRUE(manager_.can_join_room(2, "map_new"));
  manager_.leave_room(1, "map_3");
  EXPECT_TRUE(manager_.can_join_room(1, "map_new"));
}

TEST_F(ConnectionManagerTest, ClientTextInRoomLineIsEscaped) {
  testing_support::StderrCapture log;
  manager_.join_room(1, "evil\n[net] forged");
  EXPECT_TRUE(log.contains("[net] Connection 1 joined room 'evil\\n[net] forged'\n"));
}

TEST_F(ConnectionManagerTest, DroppedMessagesAreLoggedAsACountAtMostOnceASecond) {
  testing_support::StderrCapture log;
  auto now = std::chrono::steady_clock::time_point{};
  manager_.set_clock([&now] { return now; });
  add(5, 1);
  manager_.send_to(5, "fits");
  for (int i = 0; i < 5; ++i) manager_.send_to(5, "dropped");
  // The first drop is logged at once, the next four wait for their second.
  EXPECT_EQ(log.text(), "[net] Connection 5 registered\n[net] Dropped 1 messages to connection 5\n");
  now += std::chrono::milliseconds(999);
  manager_.flush_writes();
  EXPECT_FALSE(log.contains("Dropped 4"));
  now += std::chrono::milliseconds(1);
  manager_.flush_writes();
  manager_.flush_writes();
  EXPECT_TRUE(log.contains("[net] Dropped 4 messages to connection 5\n"));
  // What is still counted when the connection goes is logged then.
  manager_.send_to(5, "dropped");
  manager_.send_to(5, "dropped");
  manager_.unregister_connection(5);
  const std::string text = log.text();
  EXPECT_NE(text.find("[net] Dropped 2 messages to connection 5\n[net] Connection 5 unregistered\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Failed to send"), std::string::npos);
}

// Connections whose writers never run: every frame stays queued, as for clients that stopped
// reading. All of them share one budget.
class SlowReadersTest : public ConnectionManagerTest {
 protected:
  static constexpr std::size_t kBudgetBytes = 1000;

  std::shared_ptr<Queue> slow_reader(std::uint64_t conn_id) {
    auto queue = std::make_shared<Queue>(ioc_.get_executor(), OutQueueLimits{}, nullptr, budget_);
    queue->set_closer([this, conn_id] { closed_.push_back(conn_id); });
    manager_.register_connection(conn_id, queue);
    return queue;
  }

  std::shared_ptr<OutgoingBudget> budget_ = std::make_shared<OutgoingBudget>(kBudgetBytes);
  std::vector<std::uint64_t> closed_;
};

TEST_F(SlowReadersTest, TheConnectionFurthestBehindIsClosedAndTheOthersAreServed) {
  testing_support::StderrCapture log;
  manager_.set_outgoing_budget(budget_);
  std::vector<std::shared_ptr<Queue>> queues;
  for (std::uint64_t id = 1; id <= 8; ++id) queues.push_back(slow_reader(id));
  // Connection i has i * 20 bytes waiting: 720 bytes in all; connection 8 is furthest behind.
  for (std::uint64_t id = 1; id <= 8; ++id) {
    for (std::uint64_t n = 0; n < id; ++n) manager_.send_to(id, std::string(20, 'x'));
  }
  // A frame shared by a room counts once, however many members hold it.
  for (std::uint64_t id = 1; id <= 8; ++id) manager_.join_room(id, "map_a");
  manager_.broadcast_to_room("map_a", std::string(200, 'r'));
  EXPECT_EQ(budget_->bytes(), 920u);
  EXPECT_TRUE(closed_.empty());

  // 100 more bytes would pass the bound: connection 8 (360 bytes waiting) goes, and the frame is
  // queued.
  manager_.send_to(3, std::string(100, 'y'));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{8});
  EXPECT_TRUE(log.contains("[net] Connection 8 closed: too far behind (360 bytes waiting)\n"));
  EXPECT_EQ(queues[7]->size(), 0u);
  EXPECT_EQ(queues[2]->size(), 5u);
  EXPECT_EQ(budget_->bytes(), 860u);
  // The others are served on, the closed one takes nothing more.
  manager_.broadcast_to_room("map_a", "next");
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(queues[i]->size(), i + 3 + (i == 2 ? 1 : 0)) << i;
  EXPECT_EQ(queues[7]->size(), 0u);
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{8});
  EXPECT_LE(budget_->bytes(), kBudgetBytes);
}

TEST_F(SlowReadersTest, FramesLeaveTheBudgetWhenWrittenOrDropped) {
  auto a = slow_reader(1);
  auto b = slow_reader(2);
  manager_.set_outgoing_budget(budget_);
  manager_.join_room(1, "map_a");
  manager_.join_room(2, "map_a");
  manager_.broadcast_to_room("map_a", std::string(300, 'r'));
  manager_.send_to(2, std::string(50, 's'));
  EXPECT_EQ(budget_->bytes(), 350u);
  a->close_receiver();  // a's copy goes, b still holds the shared frame
  EXPECT_EQ(budget_->bytes(), 350u);
  b->abandon();
  EXPECT_EQ(budget_->bytes(), 0u);
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{2});
}

}  // namespace connection_manager_test
}  // namespace ormela::server::network
