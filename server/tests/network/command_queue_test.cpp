#include "network/command_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstddef>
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

std::vector<int> drain(Queue& queue, std::size_t limit = kDrainTotal) {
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
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_range(queue, 0, 5, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(drain(queue, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(drain(queue), (std::vector<int>{3, 4}));
  EXPECT_TRUE(drain(queue).empty());
}

// A reader that would take a request past what all requests may hold.
boost::asio::awaitable<void> read_when_room(Queue& queue, int reader, std::vector<int>& let_go) {
  co_await queue.wait_for_room();
  let_go.push_back(reader);
}

// Every request counts toward the one bound from the moment it is sent until it is applied,
// whether it waits for its turn, for its source's own room or for a hold on its source: readers
// wait while the bound is reached, and are let go in the order they came once it is not.
TEST(CommandQueue, ReadersWaitWhileTheRequestsOfAllSourcesHoldTheBound) {
  struct Case {
    const char* name;
    bool held;                 // source 1 is held once its first command is applied
    std::size_t per_source;    // commands queued per source before its sender waits
  };
  const Case cases[] = {
      {"queued", false, 10},
      {"held behind a save", true, 10},
      {"waiting for the source's own room", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ioc;
    Queue queue(CommandQueueLimits{100, c.per_source, 1000});
    std::vector<bool> sent;
    boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11}, 50, sent), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(queue.bytes(), 100u);  // counted as soon as they are sent
    std::vector<int> let_go;
    for (int reader = 1; reader <= 3; ++reader) {
      boost::asio::co_spawn(ioc, read_when_room(queue, reader, let_go), boost::asio::detached);
    }
    settle(ioc);
    EXPECT_TRUE(let_go.empty());
    // One command applied; with the hold the others stay counted.
    bool holding = false;
    queue.drain(
        [&](std::unique_ptr<int>) { holding = c.held; }, DrainLimits{1, 1}, NeverOutOfTime{},
        [&](std::uint64_t source) { return source == 1 && holding; });
    settle(ioc);
    EXPECT_EQ(queue.bytes(), 50u);
    EXPECT_EQ(let_go, (std::vector<int>{1, 2, 3}));
    // At the bound again, a new reader waits once more.
    std::vector<bool> more;
    boost::asio::co_spawn(ioc, send_from(queue, 2, {20}, 50, more), boost::asio::detached);
    boost::asio::co_spawn(ioc, read_when_room(queue, 4, let_go), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(let_go.size(), 3u);
    queue.drain([](std::unique_ptr<int>) {}, DrainLimits{1, 1}, NeverOutOfTime{},
                [&](std::uint64_t source) { return source == 1 && holding; });
    settle(ioc);
    EXPECT_EQ(let_go.size(), 4u);
  }
}

// A sender that finds the queue closed, while it waits for its source's room, no longer counts.
TEST(CommandQueue, ASendThatFailsLeavesTheTotal) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{100, 1, 1000});
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {1, 2}, 30, sent), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(queue.bytes(), 60u);
  queue.close();
  settle(ioc);
  EXPECT_EQ(sent, (std::vector<bool>{true, false}));
  EXPECT_EQ(queue.bytes(), 30u);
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
  const std::uint64_t released[] = {1};
  queue.resume(released);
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
      {"by count", CommandQueueLimits{1000, 3, 1000}, 1, 3},
      {"by bytes", CommandQueueLimits{1000, 50, 10}, 4, 2},
      // A command larger than the source's byte bound still goes in alone.
      {"one large command", CommandQueueLimits{1000, 50, 10}, 30, 1},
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
    const std::uint64_t released[] = {1};
    queue.resume(released);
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

// A held source leaves the turns: no later drain asks about it or touches its commands, however
// many sources are held. Resumed, held sources come back in the order given, after the sources
// that wait already, and each one's commands in their order.
TEST(CommandQueue, HeldSourcesLeaveTheTurnsAndComeBackInOrderBehindTheOthers) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11, 12}, 1, sent), boost::asio::detached);
  boost::asio::co_spawn(ioc, send_from(queue, 2, {20, 21, 22}, 1, sent), boost::asio::detached);
  settle(ioc);
  std::vector<std::uint64_t> asked;
  const auto drain_one_each = [&](const auto& is_held) {
    std::vector<int> out;
    queue.drain([&](std::unique_ptr<int> v) { out.push_back(*v); }, DrainLimits{100, 1}, NeverOutOfTime{},
                [&](std::uint64_t source) {
                  asked.push_back(source);
                  return is_held(source);
                });
    return out;
  };
  // Each is held by its first command, as by a SaveGame.
  const auto after_first = [&](std::uint64_t source) { return source != 3 && queue.size_from(source) < 3; };
  EXPECT_EQ(drain_one_each(after_first), (std::vector<int>{10, 20}));
  boost::asio::co_spawn(ioc, send_from(queue, 3, {30, 31, 32}, 1, sent), boost::asio::detached);
  settle(ioc);
  asked.clear();
  const auto never = [](std::uint64_t) { return false; };
  EXPECT_EQ(drain_one_each(never), std::vector<int>{30});
  // The held sources are not visited.
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 3u), static_cast<std::ptrdiff_t>(asked.size()));
  EXPECT_EQ(queue.size(), 6u);

  const std::uint64_t released[] = {2, 1};
  queue.resume(released);
  EXPECT_EQ(drain_one_each(never), (std::vector<int>{31, 21, 11}));
  EXPECT_EQ(drain_one_each(never), (std::vector<int>{32, 22, 12}));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(CommandQueue, CloseReleasesWaitingSendersAndReadersAndFailsLaterSends) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{1, 1, kQueuedBytesPerSource});
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 4, {1, 2}, 1, sent), boost::asio::detached);
  std::vector<int> let_go;
  boost::asio::co_spawn(ioc, read_when_room(queue, 1, let_go), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(sent, std::vector<bool>{true});
  ASSERT_TRUE(let_go.empty());
  queue.close();
  settle(ioc);
  EXPECT_EQ(sent, (std::vector<bool>{true, false}));
  EXPECT_EQ(let_go, std::vector<int>{1});
  std::vector<bool> later;
  boost::asio::co_spawn(ioc, send_from(queue, 5, {3}, 1, later), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(later, std::vector<bool>{false});
}

}  // namespace command_queue_test
}  // namespace ormela::server::network
