#include "network/connection_manager.hpp"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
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
  // A queue replaced or unregistered is nobody's any more: what waited in it was dropped at once.
  EXPECT_EQ(first->size(), 0u);
  EXPECT_EQ(second->size(), 0u);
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

  // What the connection's writer does once: asks for the next frame (which says the one before
  // was written) and starts writing it, or waits when nothing is queued.
  void take_one(const std::shared_ptr<Queue>& queue) {
    boost::asio::co_spawn(
        ioc_, [queue]() -> boost::asio::awaitable<void> { (void)co_await queue->pop(); }, boost::asio::detached);
    ioc_.restart();
    ioc_.poll();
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

// A client that fills its queue and then half-closes its socket ends its reader, which
// unregisters it, while its writer stays stuck: what it held leaves the bound at once, so the
// frames of an honest reader still fit and nobody is closed for them.
TEST_F(SlowReadersTest, UnregisteredSlowReadersLeaveTheBudgetAtOnce) {
  constexpr std::uint64_t kSlowReaders = 64;
  constexpr std::size_t kFrame = 10;
  testing_support::StderrCapture log;
  budget_ = std::make_shared<OutgoingBudget>(kSlowReaders * 10 * kFrame);
  manager_.set_outgoing_budget(budget_);
  auto honest = slow_reader(100);
  std::vector<std::shared_ptr<Queue>> slow;
  for (std::uint64_t id = 1; id <= kSlowReaders; ++id) {
    slow.push_back(slow_reader(id));
    for (int n = 0; n < 10; ++n) manager_.send_to(id, std::string(kFrame, 's'));
  }
  take_one(slow.front());  // one of them is stuck in a write
  ASSERT_EQ(budget_->bytes(), budget_->limit());

  for (std::uint64_t id = 1; id <= kSlowReaders; ++id) manager_.unregister_connection(id);
  EXPECT_EQ(budget_->bytes(), 0u);
  for (const auto& queue : slow) EXPECT_EQ(queue->bytes_waiting(), 0u);

  // The honest reader reads what it gets: its updates keep coming, nobody else is closed.
  for (int n = 0; n < 100; ++n) {
    manager_.send_to(100, std::string(2 * kFrame, 'h'));
    take_one(honest);
  }
  EXPECT_EQ(honest->size(), 0u);
  EXPECT_FALSE(log.contains("too far behind"));
  EXPECT_FALSE(log.contains("Dropped"));
  EXPECT_EQ(std::count(closed_.begin(), closed_.end(), 100u), 0);
}

// Only frames a connection holds alone are freed by closing it: a frame that other members of a
// room still hold stays. So when a frame does not fit, the connection freeing the most bytes goes
// first, and only as many go as the frame needs.
TEST_F(SlowReadersTest, AFrameThatDoesNotFitClosesOnlyTheConnectionsThatFreeItsBytes) {
  constexpr std::uint64_t kMembers = 20;
  constexpr std::uint64_t kLoner = 30;
  constexpr std::uint64_t kTarget = 31;
  testing_support::StderrCapture log;
  budget_ = std::make_shared<OutgoingBudget>(650);
  manager_.set_outgoing_budget(budget_);
  for (std::uint64_t id = 1; id <= kMembers; ++id) {
    slow_reader(id);
    manager_.join_room(id, "map_a");
  }
  auto loner = slow_reader(kLoner);
  auto target = slow_reader(kTarget);
  // Every member holds 400 bytes of the room's updates (counted once), the loner 150 bytes of its
  // own, the target 100.
  for (int n = 0; n < 8; ++n) manager_.broadcast_to_room("map_a", std::string(50, 'r'));
  for (int n = 0; n < 3; ++n) manager_.send_to(kLoner, std::string(50, 'l'));
  manager_.send_to(kTarget, std::string(100, 't'));
  ASSERT_EQ(budget_->bytes(), 650u);

  // 120 more bytes: closing a member would free nothing, closing the loner frees 150.
  manager_.send_to(kTarget, std::string(120, 'y'));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{kLoner});
  EXPECT_TRUE(log.contains("[net] Connection 30 closed: too far behind (150 bytes waiting)\n"));
  EXPECT_EQ(target->size(), 2u);
  EXPECT_EQ(budget_->bytes(), 620u);
  EXPECT_EQ(room_size("map_a"), kMembers);
}

// Readers that never read and asked twice for a large view hold two copies of their own frame
// each: closing one frees that frame. When a frame does not fit, only such readers are closed, and
// only as many as the frame needs; honest readers, whose small frames wait a moment, stay.
TEST_F(SlowReadersTest, ReadersHoldingTwoCopiesOfALargeFrameAreClosedBeforeHonestReaders) {
  constexpr std::uint64_t kHoarders = 200;
  constexpr std::uint64_t kHonest = 8;
  constexpr std::size_t kView = 1000;
  constexpr std::size_t kUpdate = 40;
  testing_support::StderrCapture log;
  budget_ = std::make_shared<OutgoingBudget>(kHoarders * kView + kHonest * kUpdate);
  manager_.set_outgoing_budget(budget_);
  for (std::uint64_t id = 1; id <= kHoarders; ++id) {
    slow_reader(id);
    const Frame view = make_frame(std::vector<std::uint8_t>(kView, 'v'));
    for (int ask = 0; ask < 2; ++ask) manager_.send_frame_to(id, view, Manager::MessageSource(std::string("view")));
  }
  std::vector<std::shared_ptr<Queue>> honest;
  for (std::uint64_t id = 1000; id < 1000 + kHonest; ++id) {
    honest.push_back(slow_reader(id));
    manager_.send_to(id, std::string(kUpdate, 'u'));
  }
  ASSERT_EQ(budget_->bytes(), budget_->limit());
  ASSERT_TRUE(closed_.empty());

  // 2.5 views more: three hoarders go, nobody else.
  manager_.send_to(1000, std::string(kView * 5 / 2, 'n'));
  ASSERT_EQ(closed_.size(), 3u);
  for (const std::uint64_t id : closed_) EXPECT_LE(id, kHoarders);
  EXPECT_EQ(budget_->bytes(), budget_->limit() - 3 * kView + kView * 5 / 2);
  for (const auto& queue : honest) EXPECT_GE(queue->size(), 1u);
  EXPECT_EQ(honest.front()->size(), 2u);
  EXPECT_FALSE(log.contains("(" + std::to_string(kUpdate) + " bytes waiting)"));
  EXPECT_TRUE(log.contains("closed: too far behind (" + std::to_string(2 * kView) + " bytes waiting)\n"));
}

// Pairs of readers that never read, each pair holding its own 1,000-byte frames (two members of
// one room, or the same view sent to both in one tick), and honest readers with a small reply
// waiting: closing one member of a pair frees nothing, yet the pairs hold the bytes. Ranked by
// their share of what waits, pairs go, whole, and only as many as the frame needs; a frame larger
// than the whole bound would never fit and closes nobody.
TEST_F(SlowReadersTest, SharingPairsOfNonReadersAreClosedBeforeAnyHonestReader) {
  constexpr std::uint64_t kPairs = 50;
  constexpr std::uint64_t kHonest = 8;
  constexpr std::uint64_t kFirstHonest = 1000;
  constexpr std::size_t kPairFrame = 1000;
  constexpr std::size_t kReply = 40;
  constexpr std::size_t kBound = kPairs * kPairFrame + kHonest * kReply;
  struct Case {
    const char* name;
    std::size_t frame;
    std::size_t pairs_closed;
  };
  const Case cases[] = {
      {"2.5 pair frames", kPairFrame * 5 / 2, 3},
      {"2.5 times the bound", kBound * 5 / 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::StderrCapture log;
    closed_.clear();
    budget_ = std::make_shared<OutgoingBudget>(kBound);
    manager_.set_outgoing_budget(budget_);
    for (std::uint64_t pair = 0; pair < kPairs; ++pair) {
      const std::uint64_t first = 2 * pair + 1;
      slow_reader(first);
      slow_reader(first + 1);
      if (pair % 2 == 0) {
        const std::string room = "pair_" + std::to_string(pair);
        manager_.join_room(first, room);
        manager_.join_room(first + 1, room);
        manager_.broadcast_to_room(room, std::string(kPairFrame, 'r'));
      } else {
        const Frame view = make_frame(std::vector<std::uint8_t>(kPairFrame, 'v'));
        for (const std::uint64_t id : {first, first + 1}) {
          manager_.send_frame_to(id, view, Manager::MessageSource(std::string("view")));
        }
      }
    }
    std::vector<std::shared_ptr<Queue>> honest;
    for (std::uint64_t id = kFirstHonest; id < kFirstHonest + kHonest; ++id) {
      honest.push_back(slow_reader(id));
      manager_.send_to(id, std::string(kReply, 'u'));
    }
    ASSERT_EQ(budget_->bytes(), kBound);

    manager_.send_to(kFirstHonest, std::string(c.frame, 'n'));
    std::vector<std::uint64_t> closed = closed_;
    std::sort(closed.begin(), closed.end());
    ASSERT_EQ(closed.size(), 2 * c.pairs_closed);
    for (std::size_t i = 0; i < closed.size(); i += 2) {
      EXPECT_LE(closed[i], 2 * kPairs);
      EXPECT_EQ(closed[i] % 2, 1u);
      EXPECT_EQ(closed[i + 1], closed[i] + 1) << "a pair closed in half";
    }
    for (const auto& queue : honest) EXPECT_GE(queue->size(), 1u);
    if (c.pairs_closed > 0) {
      EXPECT_EQ(honest.front()->size(), 2u);
      EXPECT_EQ(budget_->bytes(), kBound - c.pairs_closed * kPairFrame + c.frame);
    } else {
      EXPECT_EQ(budget_->bytes(), kBound);
      EXPECT_TRUE(log.contains("[net] Dropped 1 messages to connection " + std::to_string(kFirstHonest) + "\n"));
    }
    for (std::uint64_t id = 1; id <= 2 * kPairs; ++id) manager_.unregister_connection(id);
    for (std::uint64_t id = kFirstHonest; id < kFirstHonest + kHonest; ++id) manager_.unregister_connection(id);
    EXPECT_EQ(budget_->bytes(), 0u);
  }
}

// A frame that its own queue refuses (full, or its writer gone) is dropped without closing anyone
// to make room for it.
TEST_F(SlowReadersTest, AFrameItsQueueRefusesClosesNobody) {
  struct Case {
    const char* name;
    void (*refuse)(Queue& queue);
  };
  const Case cases[] = {
      {"full", [](Queue&) {}},
      {"writer gone", [](Queue& queue) { queue.close_receiver(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::StderrCapture log;
    closed_.clear();
    budget_ = std::make_shared<OutgoingBudget>(1000);
    manager_.set_outgoing_budget(budget_);
    auto hog = slow_reader(1);
    auto full = std::make_shared<Queue>(ioc_.get_executor(), OutQueueLimits{1, kOutgoingQueueBytes}, nullptr, budget_);
    full->set_closer([this] { closed_.push_back(2); });
    manager_.register_connection(2, full);
    manager_.send_to(2, std::string(50, 'f'));
    for (int n = 0; n < 19; ++n) manager_.send_to(1, std::string(50, 'h'));
    ASSERT_EQ(budget_->bytes(), 1000u);
    c.refuse(*full);

    manager_.send_to(2, std::string(200, 'x'));
    EXPECT_TRUE(closed_.empty());
    EXPECT_FALSE(log.contains("too far behind"));
    EXPECT_TRUE(log.contains("[net] Dropped 1 messages to connection 2\n"));
    EXPECT_EQ(hog->size(), 19u);
    manager_.unregister_connection(1);
    manager_.unregister_connection(2);
  }
}

// A frame counts until it is written: slow readers each stuck in the write of a large frame hold
// it in the bound, so the bound is never passed, however many of them there are.
TEST_F(SlowReadersTest, FramesBeingWrittenStayInTheBudget) {
  budget_ = std::make_shared<OutgoingBudget>(1000);
  manager_.set_outgoing_budget(budget_);
  std::vector<std::shared_ptr<Queue>> queues;
  for (std::uint64_t id = 1; id <= 4; ++id) {
    queues.push_back(slow_reader(id));
    manager_.send_to(id, std::string(200 + id, 'w'));
    take_one(queues.back());
    EXPECT_EQ(queues.back()->size(), 0u);
  }
  EXPECT_EQ(budget_->bytes(), 810u);
  // 300 more do not fit beside the four writes: the largest write is given up.
  slow_reader(5);
  manager_.send_to(5, std::string(300, 'x'));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{4});
  EXPECT_EQ(budget_->bytes(), 906u);
  // Asking for the next frame says the last one was written.
  take_one(queues[0]);
  EXPECT_EQ(budget_->bytes(), 705u);
}

}  // namespace connection_manager_test
}  // namespace ormela::server::network
