#include "network/command_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

namespace ormela::server::network {
namespace command_queue_test {

using Queue = CommandQueue<std::unique_ptr<int>>;

boost::asio::awaitable<void> send_range(Queue& queue, int from, int to, std::vector<bool>& results) {
  for (int i = from; i < to; ++i) results.push_back(co_await queue.send(std::make_unique<int>(i)));
}

// Runs every ready handler; parked senders stay parked.
void settle(boost::asio::io_context& ioc) {
  ioc.restart();
  while (ioc.poll() > 0) {
  }
}

std::vector<int> drain(Queue& queue, std::size_t limit = kCommandQueueCapacity) {
  std::vector<int> out;
  queue.drain([&](std::unique_ptr<int> value) { out.push_back(*value); }, DrainLimits{limit, kDrainPerSource});
  return out;
}

// Sends each value from `source` as a command of `bytes` bytes.
boost::asio::awaitable<void> send_from(Queue& queue, std::uint64_t source, std::vector<int> values, std::size_t bytes,
                                       std::vector<bool>& results) {
  for (int v : values) results.push_back(co_await queue.send(std::make_unique<int>(v), source, bytes));
}

TEST(CommandQueue, DrainsInOrderOnlyWhatWasQueued) {
  boost::asio::io_context ioc;
  Queue queue(8);
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_range(queue, 0, 5, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(drain(queue), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(drain(queue).empty());
}

TEST(CommandQueue, SendersWaitWhileFullAndDrainIsBounded) {
  boost::asio::io_context ioc;
  Queue queue(4);
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_range(queue, 0, 10, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(sent.size(), 4u);  // the fifth send waits for room
  // Only what was queued when the drain began is taken; the sender it unblocks waits for the next.
  EXPECT_EQ(drain(queue), (std::vector<int>{0, 1, 2, 3}));
  settle(ioc);
  EXPECT_EQ(drain(queue, 2), (std::vector<int>{4, 5}));
  EXPECT_EQ(drain(queue), (std::vector<int>{6, 7}));
  settle(ioc);
  EXPECT_EQ(drain(queue), (std::vector<int>{8, 9}));
  EXPECT_EQ(sent, std::vector<bool>(10, true));
}

TEST(CommandQueue, SendersWaitWhileTheBytesAreFullAndABigCommandFitsAnEmptyQueue) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{100, 10});
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {0, 1, 2, 3}, 4, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(sent.size(), 2u);  // 8 bytes queued; 4 more would pass the bound
  EXPECT_EQ(queue.bytes(), 8u);
  EXPECT_EQ(drain(queue), (std::vector<int>{0, 1}));
  settle(ioc);
  EXPECT_EQ(drain(queue), (std::vector<int>{2, 3}));
  std::vector<bool> big;
  boost::asio::co_spawn(ioc, send_from(queue, 2, {9}, 50, big), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(big, std::vector<bool>{true});
  EXPECT_EQ(drain(queue), std::vector<int>{9});
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(CommandQueue, SourcesTakeTurnsAndEachSourcesOrderIsKept) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11, 12, 13, 14}, 1, sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {20, 21}, 1, sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 3, {30}, 1, sent), boost::asio::detached);
  settle(ioc);
  const auto two_each = [&] {
    std::vector<int> out;
    queue.drain([&](std::unique_ptr<int> value) { out.push_back(*value); }, DrainLimits{100, 2});
    return out;
  };
  EXPECT_EQ(two_each(), (std::vector<int>{10, 20, 30, 11, 21}));
  EXPECT_EQ(two_each(), (std::vector<int>{12, 13}));
  EXPECT_EQ(two_each(), std::vector<int>{14});
  EXPECT_EQ(queue.size(), 0u);
}

TEST(CommandQueue, AStoppedDrainKeepsTheRestAndServesTheSourceWaitingLongestFirst) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {1, 2, 3}, 1, sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {4, 5}, 1, sent), boost::asio::detached);
  settle(ioc);
  // Out of time after every command: one per drain.
  const auto one = [&] {
    std::vector<int> out;
    queue.drain([&](std::unique_ptr<int> value) { out.push_back(*value); }, DrainLimits{}, [] { return true; });
    return out;
  };
  const std::vector<std::vector<int>> expected = {{1}, {4}, {2}, {5}, {3}, {}};
  for (const auto& want : expected) EXPECT_EQ(one(), want);
}

// A source held by one of its own commands has the rest wait, in their order, while other
// sources go on; once released it carries on where it stopped.
TEST(CommandQueue, AHeldSourcesCommandsWaitInOrder) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11, 12}, 1, sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {20, 21}, 1, sent), boost::asio::detached);
  settle(ioc);
  bool one_held = false;
  const auto drain_held = [&] {
    std::vector<int> out;
    queue.drain(
        [&](std::unique_ptr<int> value) {
          out.push_back(*value);
          if (*value == 10) one_held = true;  // like a save whose answer is still to come
        },
        DrainLimits{}, NeverOutOfTime{}, [&](std::uint64_t source) { return source == 1 && one_held; });
    return out;
  };
  EXPECT_EQ(drain_held(), (std::vector<int>{10, 20, 21}));
  EXPECT_EQ(queue.size(), 2u);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {22}, 1, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(drain_held(), std::vector<int>{22});
  one_held = false;
  EXPECT_EQ(drain_held(), (std::vector<int>{11, 12}));
  EXPECT_EQ(queue.size(), 0u);
}

// One source has at most its own share of the queue: past it only that source's sender waits,
// and every other source's commands still go in, whether its commands are held or not.
TEST(CommandQueue, ASourcePastItsOwnBoundWaitsAloneAndNobodyElse) {
  struct Case {
    const char* name;
    CommandQueueLimits limits;
    std::size_t bytes;       // of each command of the flooding source
    std::size_t queued;      // of the flooding source's commands, before its sender waits
  };
  const Case cases[] = {
      {"by count", CommandQueueLimits{100, 1000, 3, 1000}, 1, 3},
      {"by bytes", CommandQueueLimits{100, 1000, 50, 10}, 4, 2},
      // A command larger than the source's byte bound still goes in alone.
      {"one large command", CommandQueueLimits{100, 1000, 50, 10}, 30, 1},
      {"the server's bounds", CommandQueueLimits{}, 1, kQueuedPerSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ioc;
    Queue queue(c.limits);
    std::vector<int> flood(c.queued + 5);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<int>(i);
    std::vector<bool> flooded;
    boost::asio::co_spawn(ioc, send_from(queue, 1, flood, c.bytes, flooded), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(flooded.size(), c.queued);
    EXPECT_EQ(queue.size_from(1), c.queued);
    // Another source is not held up by the first one's wait.
    std::vector<bool> other;
    boost::asio::co_spawn(ioc, send_from(queue, 2, {100, 101}, 1, other), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(other, (std::vector<bool>{true, true}));
    // Held, the first source's commands stay; the second's are taken.
    const auto held_one = [](std::uint64_t source) { return source == 1; };
    std::vector<int> applied;
    queue.drain([&](std::unique_ptr<int> v) { applied.push_back(*v); }, DrainLimits{}, NeverOutOfTime{}, held_one);
    EXPECT_EQ(applied, (std::vector<int>{100, 101}));
    settle(ioc);
    EXPECT_EQ(flooded.size(), c.queued);
    // Once its commands are taken, its sender goes on.
    applied.clear();
    while (queue.size() > 0 || flooded.size() < flood.size()) {
      const std::size_t before = applied.size();
      queue.drain([&](std::unique_ptr<int> v) { applied.push_back(*v); });
      settle(ioc);
      ASSERT_GT(applied.size(), before);
    }
    EXPECT_EQ(applied, flood);
    EXPECT_EQ(flooded, std::vector<bool>(flood.size(), true));
  }
}

// Commands held for their source (a save being written) take no room from other sources, however
// many sources are held: a full queue of held commands still lets every other source in.
TEST(CommandQueue, HeldCommandsLeaveTheRoomOfAllToTheOthers) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{6, 1000, 3, 1000});
  std::vector<bool> held_sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11, 12}, 1, held_sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {20, 21, 22}, 1, held_sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(queue.size(), 6u);
  std::vector<bool> other;
  boost::asio::co_spawn(ioc, send_from(queue, 3, {30}, 1, other), boost::asio::detached);
  settle(ioc);
  EXPECT_TRUE(other.empty());  // the queue is full, and nothing is known to be held yet
  const auto held = [](std::uint64_t source) { return source != 3; };
  std::vector<int> applied;
  queue.drain([&](std::unique_ptr<int> v) { applied.push_back(*v); }, DrainLimits{}, NeverOutOfTime{}, held);
  EXPECT_TRUE(applied.empty());
  settle(ioc);
  EXPECT_EQ(other, std::vector<bool>{true});
  boost::asio::co_spawn(ioc, send_from(queue, 3, {31, 32}, 1, other), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(other, (std::vector<bool>{true, true, true}));
  queue.drain([&](std::unique_ptr<int> v) { applied.push_back(*v); }, DrainLimits{}, NeverOutOfTime{}, held);
  EXPECT_EQ(applied, (std::vector<int>{30, 31, 32}));
  // Released, the held commands come in their order.
  applied.clear();
  queue.drain([&](std::unique_ptr<int> v) { applied.push_back(*v); });
  EXPECT_EQ(applied, (std::vector<int>{10, 20, 11, 21, 12, 22}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(CommandQueue, CloseReleasesWaitingSendersAndFailsLaterSends) {
  boost::asio::io_context ioc;
  Queue queue(1);
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_range(queue, 0, 3, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(sent, std::vector<bool>{true});
  // A sender waiting for its own source's room is released too.
  Queue own(CommandQueueLimits{10, kCommandQueueBytes, 1, kQueuedBytesPerSource});
  std::vector<bool> own_sent;
  boost::asio::co_spawn(ioc, send_from(own, 4, {1, 2}, 1, own_sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(own_sent, std::vector<bool>{true});
  queue.close();
  own.close();
  settle(ioc);
  EXPECT_EQ(sent, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(own_sent, (std::vector<bool>{true, false}));
}

}  // namespace command_queue_test
}  // namespace ormela::server::network
