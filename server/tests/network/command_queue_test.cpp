#include "network/command_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "../support/failing_allocation.hpp"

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

// A reader that takes `bytes` of room for a request it has read, and notes its number once given.
boost::asio::awaitable<void> read_when_room(Queue& queue, int reader, std::vector<int>& let_go, std::size_t bytes,
                                            std::vector<Queue::Room>& rooms) {
  Queue::Room room = co_await queue.take_room(bytes);
  if (!room) co_return;
  let_go.push_back(reader);
  rooms.push_back(std::move(room));
}

// Every request counts toward the one bound from the moment it is sent until it is applied,
// whether it waits for its turn, for its source's own room or for a hold on its source: readers
// wait while the bound has no room for them, and are let go in the order they came once it has.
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
    std::vector<Queue::Room> rooms;
    for (int reader = 1; reader <= 3; ++reader) {
      boost::asio::co_spawn(ioc, read_when_room(queue, reader, let_go, 10, rooms), boost::asio::detached);
    }
    settle(ioc);
    EXPECT_TRUE(let_go.empty());
    // One command applied; with the hold the others stay counted.
    bool holding = false;
    queue.drain(
        [&](std::unique_ptr<int>) { holding = c.held; }, DrainLimits{1, 1}, NeverOutOfTime{},
        [&](std::uint64_t source) { return source == 1 && holding; });
    settle(ioc);
    EXPECT_EQ(let_go, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.bytes(), 80u);  // the readers' rooms count
    rooms.clear();
    EXPECT_EQ(queue.bytes(), 50u);
    // Without room again, a new reader waits once more.
    std::vector<bool> more;
    boost::asio::co_spawn(ioc, send_from(queue, 2, {20}, 50, more), boost::asio::detached);
    boost::asio::co_spawn(ioc, read_when_room(queue, 4, let_go, 10, rooms), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(let_go.size(), 3u);
    queue.drain([](std::unique_ptr<int>) {}, DrainLimits{1, 1}, NeverOutOfTime{},
                [&](std::uint64_t source) { return source == 1 && holding; });
    settle(ioc);
    EXPECT_EQ(let_go.size(), 4u);
  }
}

// Readers waiting for room are let go in the order they came, each only once the total has room
// for it: a large request keeps the smaller ones behind it waiting, none overtakes, and the
// readers let go never take the total past its bound. A request larger than the whole bound goes
// in once nothing else is counted.
TEST(CommandQueue, WaitingReadersGoInTheOrderTheyCameOnlyWhileThereIsRoom) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{100, 10, 1000});
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {1, 2, 3, 4}, 25, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(queue.bytes(), 100u);
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  const std::size_t wanted[] = {30, 10, 60, 150, 5};
  for (int reader = 0; reader < 5; ++reader) {
    boost::asio::co_spawn(ioc, read_when_room(queue, reader, let_go, wanted[reader], rooms), boost::asio::detached);
  }
  settle(ioc);
  EXPECT_TRUE(let_go.empty());
  const std::vector<std::vector<int>> after_each_drain = {
      {},         // 75 counted: 30 does not fit
      {0, 1},     // 50 + 30 + 10 = 90: 60 does not fit, and 5 waits behind it
      {0, 1},     // 25 + 40 = 65: still no room for 60
      {0, 1, 2},  // 0 + 40 + 60 = 100: 150 waits for nothing else to be counted
  };
  for (const auto& want : after_each_drain) {
    queue.drain([](std::unique_ptr<int>) {}, DrainLimits{1, 1});
    settle(ioc);
    EXPECT_EQ(let_go, want);
    EXPECT_LE(queue.bytes(), 100u);
  }
  rooms.clear();  // the readers' rooms go back unspent
  settle(ioc);
  EXPECT_EQ(let_go, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(queue.bytes(), 150u);
  rooms.clear();
  settle(ioc);
  EXPECT_EQ(let_go, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.bytes(), 5u);
}

// A reader's room counts from before its request is decoded; sent with the command, the room is
// replaced by what the command holds, and what it held beyond lets the next reader go.
TEST(CommandQueue, AReadersRoomBecomesWhatItsCommandHolds) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{100, 10, 1000});
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  boost::asio::co_spawn(ioc, read_when_room(queue, 1, let_go, 80, rooms), boost::asio::detached);
  boost::asio::co_spawn(ioc, read_when_room(queue, 2, let_go, 50, rooms), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(let_go, std::vector<int>{1});
  EXPECT_EQ(queue.bytes(), 80u);
  bool sent = false;
  boost::asio::co_spawn(
      ioc,
      [&]() -> boost::asio::awaitable<void> {
        sent = co_await queue.send(std::make_unique<int>(7), 1, 20, std::move(rooms[0]));
      },
      boost::asio::detached);
  settle(ioc);
  EXPECT_TRUE(sent);
  EXPECT_EQ(let_go, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.bytes(), 70u);  // the command's 20 and the second reader's 50
  EXPECT_EQ(drain(queue), std::vector<int>{7});
  EXPECT_EQ(queue.bytes(), 50u);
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
// many sources are held. Resumed, held sources come back in their place, by when they were last
// served (before a source served since), and each one's commands in their order.
TEST(CommandQueue, HeldSourcesLeaveTheTurnsAndComeBackInTheirPlace) {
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
  EXPECT_EQ(drain_one_each(never), (std::vector<int>{11, 21, 31}));
  EXPECT_EQ(drain_one_each(never), (std::vector<int>{12, 22, 32}));
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(CommandQueue, CloseReleasesWaitingSendersAndReadersAndFailsLaterSends) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{1, 1, kQueuedBytesPerSource});
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 4, {1, 2}, 1, sent), boost::asio::detached);
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  bool reader_done = false;
  boost::asio::co_spawn(
      ioc,
      [&]() -> boost::asio::awaitable<void> {
        co_await read_when_room(queue, 1, let_go, 1, rooms);
        reader_done = true;
      },
      boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(sent, std::vector<bool>{true});
  ASSERT_FALSE(reader_done);
  queue.close();
  settle(ioc);
  EXPECT_EQ(sent, (std::vector<bool>{true, false}));
  EXPECT_TRUE(reader_done);
  EXPECT_TRUE(let_go.empty());  // released without room: nothing more will be applied
  EXPECT_EQ(queue.bytes(), 1u);
  std::vector<bool> later;
  boost::asio::co_spawn(ioc, send_from(queue, 5, {3}, 1, later), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(later, std::vector<bool>{false});
}

// Turns go by when a source was last served, not by when its request came: a client that asks
// once in a while is served in the first drain after it asks, ahead of hundreds of clients served a
// moment ago whose costly requests wait, even when each drain stops after a few commands.
TEST(CommandQueue, ASourceServedLongAgoGoesBeforeSourcesServedRecentlyWhateverTheyQueued) {
  constexpr std::uint64_t kBusy = 800;
  constexpr std::uint64_t kBystander = 1000;
  constexpr std::size_t kCommandsPerDrain = 10;
  constexpr int kPing = -1;
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  std::vector<int> applied;
  // Stops once the drain has applied kCommandsPerDrain commands, as the tick's time bound does.
  const auto drain_a_few = [&] {
    std::size_t in_this_drain = 0;
    applied.clear();
    queue.drain([&](std::unique_ptr<int> value) { applied.push_back(*value); }, DrainLimits{},
                [&] { return ++in_this_drain >= kCommandsPerDrain; });
  };
  // The bystander is served, then 20 drains serve the busy sources' first commands (their Connect).
  boost::asio::co_spawn(ioc, send_from(queue, kBystander, {kPing}, 1, sent), boost::asio::detached);
  settle(ioc);
  drain_a_few();
  ASSERT_EQ(applied, std::vector<int>{kPing});
  for (std::uint64_t source = 1; source <= kBusy; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {0}, 1, sent), boost::asio::detached);
  }
  settle(ioc);
  int drains = 0;
  while (queue.size() > 0) {
    drain_a_few();
    ++drains;
  }
  ASSERT_GE(drains, 20);
  // Each busy source queues a costly command (a founding), then the bystander a Ping.
  for (std::uint64_t source = 1; source <= kBusy; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {static_cast<int>(source)}, 1, sent), boost::asio::detached);
  }
  settle(ioc);
  boost::asio::co_spawn(ioc, send_from(queue, kBystander, {kPing}, 1, sent), boost::asio::detached);
  settle(ioc);
  drain_a_few();
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.front(), kPing);
  EXPECT_EQ(applied.size(), kCommandsPerDrain);
}

// One connection's held commands count toward its own bound too: held behind a save it keeps at
// most that bound queued, and one request in its sender, whatever it sends; so it never holds the
// room all connections share.
TEST(CommandQueue, AHeldSourceHoldsAtMostItsOwnBoundAndOneRequest) {
  struct Case {
    const char* what;
    std::size_t bytes;          // of each request of the held source
    std::size_t most_counted;   // of its requests, queued and waiting
  };
  constexpr std::size_t kPerSourceBytes = 100;
  const Case cases[] = {
      {"small requests", 10, kPerSourceBytes + 10},
      {"requests larger than its bound", 300, 2 * 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boost::asio::io_context ioc;
    Queue queue(CommandQueueLimits{10000, 64, kPerSourceBytes});
    std::vector<bool> sent;
    // Its first command (a SaveGame) holds it.
    boost::asio::co_spawn(ioc, send_from(queue, 1, {0}, c.bytes, sent), boost::asio::detached);
    settle(ioc);
    queue.drain([](std::unique_ptr<int>) {}, DrainLimits{}, NeverOutOfTime{}, [&](std::uint64_t source) {
      return source == 1 && queue.size_from(1) == 0;
    });
    std::vector<int> flood(100);
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<int>(i + 1);
    boost::asio::co_spawn(ioc, send_from(queue, 1, flood, c.bytes, sent), boost::asio::detached);
    settle(ioc);
    EXPECT_LE(queue.bytes(), c.most_counted);
    EXPECT_LT(sent.size(), flood.size());
    // Another connection's reader still finds room.
    std::vector<int> let_go;
    std::vector<Queue::Room> rooms;
    boost::asio::co_spawn(ioc, read_when_room(queue, 2, let_go, 1000, rooms), boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(let_go, std::vector<int>{2});
  }
}

// A source is remembered while it keeps a place in the turns, and forgotten once its last command
// has been applied, however its commands were spread over drains.
TEST(CommandQueue, ASourceIsForgottenOnceItsLastCommandIsApplied) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  for (std::uint64_t source = 1; source <= 3; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {1, 2}, 1, sent), boost::asio::detached);
  }
  settle(ioc);
  drain(queue);
  EXPECT_EQ(queue.sources(), 3u);  // idle, each keeps its place
  bool last_sent = false;
  boost::asio::co_spawn(
      ioc,
      [&]() -> boost::asio::awaitable<void> { last_sent = co_await queue.send_last(std::make_unique<int>(3), 2); },
      boost::asio::detached);
  settle(ioc);
  ASSERT_TRUE(last_sent);
  EXPECT_EQ(queue.sources(), 3u);
  EXPECT_EQ(drain(queue), std::vector<int>{3});
  EXPECT_EQ(queue.sources(), 2u);
}

// The drains of the tests below stop after this many commands, as the tick's time bound does with
// costly commands, and the fresh sources' share after half of them.
constexpr std::size_t kQueueTestCommandsPerDrain = 10;

// A drain that stops after kQueueTestCommandsPerDrain commands; returns the values applied.
std::vector<int> drain_a_few(Queue& queue, const std::function<bool(std::uint64_t)>& held = NoSourceHeld{}) {
  std::vector<int> applied;
  queue.drain([&](std::unique_ptr<int> value) { applied.push_back(*value); }, DrainLimits{},
              [&](DrainShare share) {
                const std::size_t share_of_drain =
                    share == DrainShare::kHalf ? kQueueTestCommandsPerDrain / kShareDivisor : kQueueTestCommandsPerDrain;
                return applied.size() >= share_of_drain;
              },
              held);
  return applied;
}

// Commands of the scenarios below name their source and what they stand for.
enum QueueTestRequest : int { kConnect = 0, kSave = 1, kCostly = 2, kPing = 3 };
constexpr int kQueueTestKinds = 4;
int request_value(std::uint64_t source, QueueTestRequest kind) { return static_cast<int>(source) * kQueueTestKinds + kind; }
std::uint64_t request_source(int value) { return static_cast<std::uint64_t>(value / kQueueTestKinds); }
QueueTestRequest request_kind(int value) { return static_cast<QueueTestRequest>(value % kQueueTestKinds); }

// Every light request is applied in the first drain after it arrives, the first of a client and
// each later one, however many costly requests of others wait: hundreds of clients founding at
// once, or thousands let go at once after a save held them. The drains stop after a few commands,
// and every costly request is applied in the end.
TEST(CommandQueue, EveryLightRequestIsAppliedInTheFirstDrainAfterItArrivesWhateverOthersHaveWaiting) {
  struct Case {
    const char* what;
    std::uint64_t busy;        // sources with costly requests
    bool held_then_let_go;     // each busy source saves first and its costly requests wait for it
    int costly_each;
  };
  const Case cases[] = {
      {"800 clients founding at once", 800, false, 1},
      {"4,000 clients let go at once after a save", 4000, true, 2},
  };
  constexpr std::size_t kDrainsBetweenPings = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t bystander = c.busy + 1;
    boost::asio::io_context ioc;
    Queue queue;
    std::vector<bool> sent;
    std::vector<bool> saving(bystander + 1, false);
    const auto held = [&](std::uint64_t source) { return saving[source]; };
    // Everyone connects and is served: the bystander first.
    for (std::uint64_t source = bystander; source >= 1; --source) {
      boost::asio::co_spawn(ioc, send_from(queue, source, {request_value(source, kConnect)}, 1, sent),
                            boost::asio::detached);
    }
    settle(ioc);
    while (queue.size() > 0) drain(queue);
    for (std::uint64_t source = 1; source <= c.busy; ++source) {
      std::vector<int> requests;
      if (c.held_then_let_go) requests.push_back(request_value(source, kSave));
      for (int i = 0; i < c.costly_each; ++i) requests.push_back(request_value(source, kCostly));
      boost::asio::co_spawn(ioc, send_from(queue, source, requests, 1, sent), boost::asio::detached);
    }
    settle(ioc);
    if (c.held_then_let_go) {
      // The saves are applied and hold their sources; then the save ends for all at once.
      while (queue.size() > c.busy * static_cast<std::size_t>(c.costly_each)) {
        for (const int value : drain_a_few(queue, held)) {
          if (request_kind(value) == kSave) saving[request_source(value)] = true;
        }
      }
      std::vector<std::uint64_t> released;
      for (std::uint64_t source = 1; source <= c.busy; ++source) released.push_back(source);
      std::fill(saving.begin(), saving.end(), false);
      queue.resume(released);
    }
    std::size_t costly = 0;
    std::size_t pings = 0;
    for (std::size_t drains = 0; queue.size() > 0 || drains == 0; ++drains) {
      if (drains % kDrainsBetweenPings == 0) {
        boost::asio::co_spawn(ioc, send_from(queue, bystander, {request_value(bystander, kPing)}, 1, sent),
                              boost::asio::detached);
        settle(ioc);
      }
      const std::vector<int> applied = drain_a_few(queue, held);
      ASSERT_LE(applied.size(), kQueueTestCommandsPerDrain);
      const bool ping_due = drains % kDrainsBetweenPings == 0;
      EXPECT_EQ(std::count(applied.begin(), applied.end(), request_value(bystander, kPing)), ping_due ? 1 : 0)
          << "drain " << drains;
      pings += ping_due ? 1 : 0;
      costly += static_cast<std::size_t>(std::count_if(
          applied.begin(), applied.end(), [](int value) { return request_kind(value) == kCostly; }));
    }
    EXPECT_GE(pings, 3u);
    EXPECT_EQ(costly, c.busy * static_cast<std::size_t>(c.costly_each));
    EXPECT_EQ(queue.bytes(), 0u);
  }
}

// While a backlog waits, sources whose requests come to an empty line take at most their share of
// a drain: clients that send their next costly request as soon as the last is applied never keep
// a client with a backlog waiting more than a few drains (given the whole drain, the ten served
// last would be served again and again).
TEST(CommandQueue, AStreamOfFreshSourcesNeverKeepsABacklogSourceWaitingMoreThanAFewDrains) {
  constexpr std::uint64_t kStreams = 20;
  constexpr std::uint64_t kBacklogged = kStreams + 1;
  constexpr int kDrains = 200;
  constexpr int kFewDrains = 5;
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  std::vector<int> backlog(kDrainPerSource, request_value(kBacklogged, kCostly));
  boost::asio::co_spawn(ioc, send_from(queue, kBacklogged, backlog, 1, sent), boost::asio::detached);
  for (std::uint64_t source = 1; source <= kStreams; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {request_value(source, kCostly)}, 1, sent),
                          boost::asio::detached);
  }
  settle(ioc);
  int last_served = 0;
  int longest_wait = 0;
  std::vector<int> served_per_stream(kStreams + 1, 0);
  for (int drains = 1; drains <= kDrains; ++drains) {
    const std::vector<int> applied = drain_a_few(queue);
    for (const int value : applied) {
      const std::uint64_t source = request_source(value);
      if (source == kBacklogged) {
        longest_wait = std::max(longest_wait, drains - last_served);
        last_served = drains;
      } else {
        ++served_per_stream[source];
      }
      // Each answered client sends its next request; the backlog stays as long.
      boost::asio::co_spawn(ioc, send_from(queue, source, {value}, 1, sent), boost::asio::detached);
    }
    settle(ioc);
  }
  EXPECT_LE(longest_wait, kFewDrains);
  EXPECT_GE(last_served, kDrains - kFewDrains);
  for (std::uint64_t source = 1; source <= kStreams; ++source) EXPECT_GT(served_per_stream[source], 0) << source;
}

// A fresh source that a drain leaves unserved, past the drain's bound or past the fresh's share,
// joins the backlog in its place by when it was last served: behind sources served before it, ahead
// of those served after it, whatever the drains in between served.
TEST(CommandQueue, AFreshSourceLeftUnservedJoinsTheBacklogInItsPlace) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  const auto send_one_each = [&](std::vector<std::uint64_t> sources, int value) {
    for (const std::uint64_t source : sources) {
      boost::asio::co_spawn(ioc, send_from(queue, source, {static_cast<int>(source) * 10 + value}, 1, sent),
                            boost::asio::detached);
    }
    settle(ioc);
  };
  const auto drain_up_to = [&](std::size_t total) {
    std::vector<int> out;
    queue.drain([&](std::unique_ptr<int> v) { out.push_back(*v); }, DrainLimits{total, kDrainPerSource});
    return out;
  };
  // Served once each, in this order.
  send_one_each({1, 2, 3, 4, 5}, 0);
  ASSERT_EQ(drain_up_to(kDrainTotal), (std::vector<int>{10, 20, 30, 40, 50}));
  // A drain that may take nothing leaves them all to the backlog, in their places.
  send_one_each({1, 2, 5}, 1);
  ASSERT_TRUE(drain_up_to(0).empty());
  // Sources 3 and 4 come fresh; in a drain of two the fresh take one while the backlog waits:
  // source 4 is left and joins the backlog between 2 and 5.
  send_one_each({3, 4}, 1);
  ASSERT_EQ(drain_up_to(2), (std::vector<int>{31, 11}));
  EXPECT_EQ(drain_up_to(kDrainTotal), (std::vector<int>{21, 41, 51}));
  EXPECT_EQ(queue.size(), 0u);
}

// A caller may end the backlog's turns early (when their replies cannot go out as fast as they
// are made): asked after each command of the backlog only, a yes ends the backlog's turns and
// nothing else, so every fresh source is still served in full, and the backlog keeps its commands
// in their order for the next drain.
TEST(CommandQueue, EndingTheBacklogsTurnsEarlyStillServesEveryFreshSource) {
  boost::asio::io_context ioc;
  Queue queue;
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 1, {10, 11, 12, 13}, 1, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(drain(queue, 1), std::vector<int>{10});  // source 1's rest waited through a drain
  for (std::uint64_t source = 2; source <= 4; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {static_cast<int>(source) * 10}, 1, sent),
                          boost::asio::detached);
  }
  settle(ioc);
  std::vector<int> applied;
  std::size_t backlog_asked = 0;
  queue.drain([&](std::unique_ptr<int> value) { applied.push_back(*value); }, DrainLimits{},
              [&](DrainShare share) {
                if (share != DrainShare::kBacklog) return false;
                ++backlog_asked;
                return true;
              });
  EXPECT_EQ(applied, (std::vector<int>{20, 30, 40, 11}));
  EXPECT_EQ(backlog_asked, 1u);
  EXPECT_EQ(drain(queue), (std::vector<int>{12, 13}));
}

// Runs every ready handler, as settle does, past the failures that a failing allocation sends out
// of the handlers (a wait that could not begin); returns how many came out.
int settle_past_failures(boost::asio::io_context& ioc) {
  int failures = 0;
  for (;;) {
    try {
      settle(ioc);
      return failures;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
  }
}

// Giving room back and waking a waiting reader or sender allocate nothing: with every allocation
// failing, a reader's room given back lets the next reader go and a drain wakes its source's
// sender, and both carry on once memory is back.
TEST(CommandQueue, GivingRoomBackAndWakingWaitersAllocateNothing) {
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{100, 1, 1000, 100});
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  rooms.reserve(2);
  boost::asio::co_spawn(ioc, read_when_room(queue, 1, let_go, 60, rooms), boost::asio::detached);
  boost::asio::co_spawn(ioc, read_when_room(queue, 2, let_go, 50, rooms), boost::asio::detached);
  std::size_t applied = 0;
  const auto count = [&](std::unique_ptr<int>) { ++applied; };
  // A first drain makes the storage that later drains reuse.
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_from(queue, 8, {0}, 0, sent), boost::asio::detached);
  settle(ioc);
  queue.drain(count, DrainLimits{1, 1});
  boost::asio::co_spawn(ioc, send_from(queue, 7, {1, 2}, 10, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(let_go, std::vector<int>{1});
  ASSERT_EQ(sent, (std::vector<bool>{true, true}));  // the third waits for its source's room
  Queue::Room first = std::move(rooms.front());
  rooms.clear();
  {
    testing_support::FailingAllocation no_memory(0);
    first = Queue::Room{};  // given back: reader 2 now has room
    EXPECT_FALSE(no_memory.failed()) << "giving room back";
  }
  {
    testing_support::FailingAllocation no_memory(0);
    queue.drain(count, DrainLimits{1, 1});
    EXPECT_FALSE(no_memory.failed()) << "draining";
  }
  EXPECT_EQ(applied, 2u);
  EXPECT_EQ(queue.bytes(), 50u + 10u);  // reader 2's room and the waiting command
  settle(ioc);
  EXPECT_EQ(let_go, (std::vector<int>{1, 2}));
  EXPECT_EQ(sent, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(queue.size_from(7), 1u);
}

// A reader or sender that finds no memory to begin its wait, whichever allocation fails, leaves
// nothing counted and nothing listed: the room it would have held is free for the next reader, and
// a reader or sender that did begin waiting is let go as usual.
TEST(CommandQueue, AWaitThatCannotBeginForWantOfMemoryLeavesNothingCounted) {
  enum class Waiter { kReader, kSender };
  constexpr std::size_t kWanted = 30;
  constexpr std::size_t kMostAllocations = 64;
  for (const Waiter waiter : {Waiter::kReader, Waiter::kSender}) {
    bool reached_the_end = false;
    for (std::size_t nth = 0; nth < kMostAllocations && !reached_the_end; ++nth) {
      SCOPED_TRACE(::testing::Message() << (waiter == Waiter::kReader ? "reader" : "sender") << ", allocation " << nth);
      boost::asio::io_context ioc;
      Queue queue(CommandQueueLimits{100, 1, 1000, 100});
      std::vector<bool> sent;
      std::vector<int> let_go;
      std::vector<Queue::Room> rooms;
      rooms.reserve(2);
      std::optional<Queue::Room> full;
      if (waiter == Waiter::kReader) {
        boost::asio::co_spawn(ioc, read_when_room(queue, 0, let_go, 100, rooms), boost::asio::detached);
      } else {
        boost::asio::co_spawn(ioc, send_from(queue, 7, {1}, 10, sent), boost::asio::detached);
      }
      settle(ioc);
      if (waiter == Waiter::kReader) {
        boost::asio::co_spawn(ioc, read_when_room(queue, 1, let_go, kWanted, rooms), boost::asio::detached);
      } else {
        boost::asio::co_spawn(ioc, send_from(queue, 7, {2}, kWanted, sent), boost::asio::detached);
      }
      {
        testing_support::FailingAllocation no_memory(nth);
        settle_past_failures(ioc);
        reached_the_end = !no_memory.failed();
      }
      settle_past_failures(ioc);
      // What holds the room now goes: the reader's room, or the sender's queued command.
      if (waiter == Waiter::kReader) {
        rooms.erase(rooms.begin());
      } else {
        drain(queue);
      }
      settle_past_failures(ioc);
      const bool waited_and_went_on = (waiter == Waiter::kReader ? let_go.size() : sent.size()) == 2;
      EXPECT_EQ(queue.bytes(), waited_and_went_on ? kWanted : 0u);
      if (reached_the_end) {
        EXPECT_TRUE(waited_and_went_on);
      }
      rooms.clear();
      drain(queue);
      EXPECT_EQ(queue.bytes(), 0u);
      // Nobody is left listed ahead of a new reader.
      boost::asio::co_spawn(ioc, read_when_room(queue, 3, let_go, 100, rooms), boost::asio::detached);
      settle(ioc);
      ASSERT_FALSE(let_go.empty());
      EXPECT_EQ(let_go.back(), 3);
    }
    EXPECT_TRUE(reached_the_end);
  }
}

// The commands held behind saves, and their readers' rooms, take at most their share of the total
// all together: past it only held sources' readers wait, each source still within its own bound,
// and every other source's reader finds room. Once the save ends, the held readers go on.
TEST(CommandQueue, HeldSourcesTogetherTakeAtMostTheirShareAndOthersStillFindRoom) {
  constexpr std::size_t kTotal = 1000;
  constexpr std::size_t kHeldShare = 250;
  constexpr std::size_t kPerSource = 100;
  constexpr std::uint64_t kHeldSources = 6;  // together they would fill more than the total
  constexpr std::size_t kRequestBytes = 40;
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{kTotal, 64, kPerSource, kHeldShare});
  std::vector<bool> sent;
  std::vector<bool> saving(kHeldSources + 2, false);
  // Each held source's first command is its save.
  for (std::uint64_t source = 1; source <= kHeldSources; ++source) {
    boost::asio::co_spawn(ioc, send_from(queue, source, {0}, 1, sent), boost::asio::detached);
  }
  settle(ioc);
  queue.drain([&](std::unique_ptr<int>) {}, DrainLimits{}, NeverOutOfTime{}, [&](std::uint64_t source) {
    const bool was = saving[source];
    saving[source] = true;  // held from its first command on
    return was;
  });
  ASSERT_EQ(queue.bytes(), 0u);
  // Readers of the held sources keep reading and sending: each reads, takes room, then sends.
  std::vector<std::size_t> requests_in(kHeldSources + 1, 0);
  const auto held_client = [&](std::uint64_t source) -> boost::asio::awaitable<void> {
    for (int i = 0; i < 20; ++i) {
      Queue::Room room = co_await queue.take_room(kRequestBytes, source);
      if (!room) co_return;
      ++requests_in[source];
      co_await queue.send(std::make_unique<int>(i), source, kRequestBytes, std::move(room));
    }
  };
  for (std::uint64_t source = 1; source <= kHeldSources; ++source) {
    boost::asio::co_spawn(ioc, held_client(source), boost::asio::detached);
  }
  settle(ioc);
  EXPECT_LE(queue.held_bytes(), kHeldShare);
  EXPECT_EQ(queue.held_bytes(), queue.bytes());
  for (std::uint64_t source = 1; source <= kHeldSources; ++source) EXPECT_LE(queue.size_from(source) * kRequestBytes, kPerSource);
  // Another client's large request still finds room at once.
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  boost::asio::co_spawn(ioc, read_when_room(queue, 9, let_go, kTotal - kHeldShare, rooms), boost::asio::detached);
  settle(ioc);
  EXPECT_EQ(let_go, std::vector<int>{9});
  rooms.clear();
  // The save ends: everything held is applied and every held client's requests go in.
  std::fill(saving.begin(), saving.end(), false);
  std::vector<std::uint64_t> released;
  for (std::uint64_t source = 1; source <= kHeldSources; ++source) released.push_back(source);
  queue.resume(released);
  EXPECT_EQ(queue.held_bytes(), 0u);
  while (queue.size() > 0) {
    drain(queue);
    settle(ioc);
  }
  for (std::uint64_t source = 1; source <= kHeldSources; ++source) EXPECT_EQ(requests_in[source], 20u) << source;
  EXPECT_EQ(queue.bytes(), 0u);
}

// A client that reads and sends each of `values` from `source`: room of `bytes` first, then the
// command, of class `kinds[i]` (light when none is given).
boost::asio::awaitable<void> read_and_send(Queue& queue, std::uint64_t source, std::vector<int> values,
                                           std::size_t bytes, std::vector<RequestClass> kinds,
                                           std::vector<int>& sent) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    Queue::Room room = co_await queue.take_room(bytes, source);
    if (!room) co_return;
    const RequestClass kind = i < kinds.size() ? kinds[i] : RequestClass{};
    if (co_await queue.send(std::make_unique<int>(values[i]), source, bytes, std::move(room), kind)) {
      sent.push_back(values[i]);
    }
  }
}

constexpr RequestClass kLightRequest{RequestWork::kLight, false};
constexpr RequestClass kHeavyRequest{RequestWork::kHeavy, false};
constexpr RequestClass kSaveRequest{RequestWork::kHeavy, true};

// Once a request that may hold its source is queued, what its source queues behind it and the
// rooms its reader takes count toward the held share, whatever the order of arrival: ten clients
// that each send a save and their next requests in one go, before or after the drain that applies
// the saves, hold at most the share, and a bystander's large request still finds room at once.
TEST(CommandQueue, RequestsBehindASaveCountInTheHeldShareHoweverTheyArrive) {
  constexpr std::size_t kTotal = 1000;
  constexpr std::size_t kHeldShare = 250;
  constexpr std::size_t kPerSource = 100;
  constexpr std::size_t kRequestBytes = 25;
  constexpr std::uint64_t kSavers = 10;
  constexpr int kRequestsBehind = 3;
  constexpr std::uint64_t kBystander = kSavers + 1;
  for (const bool sent_before_the_drain : {true, false}) {
    SCOPED_TRACE(sent_before_the_drain ? "sent with the save" : "sent once the save holds");
    boost::asio::io_context ioc;
    Queue queue(CommandQueueLimits{kTotal, 64, kPerSource, kHeldShare});
    std::vector<int> sent;
    std::vector<bool> saving(kBystander + 1, false);
    const auto held = [&](std::uint64_t source) { return saving[source]; };
    std::vector<std::vector<int>> scripts;
    for (std::uint64_t source = 1; source <= kSavers; ++source) {
      std::vector<int> values{static_cast<int>(source) * 10};  // the save
      for (int i = 1; i <= kRequestsBehind; ++i) values.push_back(static_cast<int>(source) * 10 + i);
      scripts.push_back(values);
    }
    const auto send_all = [&](bool saves, bool rest) {
      for (std::uint64_t source = 1; source <= kSavers; ++source) {
        const std::vector<int>& values = scripts[source - 1];
        std::vector<int> part;
        std::vector<RequestClass> kinds;
        if (saves) {
          part.push_back(values[0]);
          kinds.push_back(kSaveRequest);
        }
        if (rest) part.insert(part.end(), values.begin() + 1, values.end());
        boost::asio::co_spawn(ioc, read_and_send(queue, source, part, kRequestBytes, kinds, sent),
                              boost::asio::detached);
      }
      settle(ioc);
    };
    // The drain applies each save, which holds its source from then on.
    const auto drain_saves = [&] {
      queue.drain(
          [&](std::unique_ptr<int> value) {
            if (*value % 10 == 0) saving[static_cast<std::uint64_t>(*value / 10)] = true;
          },
          DrainLimits{}, NeverOutOfTime{}, held);
      settle(ioc);
    };
    send_all(true, sent_before_the_drain);
    drain_saves();
    if (!sent_before_the_drain) send_all(false, true);
    EXPECT_LE(queue.held_bytes(), kHeldShare);
    EXPECT_EQ(queue.held_bytes(), queue.bytes());
    // A bystander's request as large as what is left beside the share goes in at once.
    std::vector<int> let_go;
    std::vector<Queue::Room> rooms;
    boost::asio::co_spawn(ioc, read_when_room(queue, static_cast<int>(kBystander), let_go, kTotal - kHeldShare, rooms),
                          boost::asio::detached);
    settle(ioc);
    EXPECT_EQ(let_go, std::vector<int>{static_cast<int>(kBystander)});
    rooms.clear();
    // The saves end: every request goes in and is applied.
    std::fill(saving.begin(), saving.end(), false);
    std::vector<std::uint64_t> released;
    for (std::uint64_t source = 1; source <= kSavers; ++source) released.push_back(source);
    queue.resume(released);
    while (queue.size() > 0) {
      drain(queue);
      settle(ioc);
    }
    EXPECT_EQ(sent.size(), kSavers * (1 + kRequestsBehind));
    EXPECT_EQ(queue.bytes(), 0u);
    EXPECT_EQ(queue.held_bytes(), 0u);
  }
}

// Readers waiting for room are let go in the order they came, held and others alike: a held
// source's reader that waits for the share, and is still waiting when its save ends, goes before a
// reader that came after it and does not fit.
TEST(CommandQueue, AReaderWhoseSaveHasEndedGoesBeforeReadersThatCameAfterIt) {
  constexpr std::size_t kTotal = 100;
  constexpr std::size_t kHeldShare = 30;
  boost::asio::io_context ioc;
  Queue queue(CommandQueueLimits{kTotal, 64, kTotal, kHeldShare});
  std::vector<int> sent;
  bool saving = false;
  const auto held = [&](std::uint64_t source) { return source == 1 && saving; };
  // Source 1 saves, then sends 25 bytes behind its save: the share holds them.
  boost::asio::co_spawn(ioc, read_and_send(queue, 1, {10, 11}, 25, {kSaveRequest}, sent), boost::asio::detached);
  settle(ioc);
  queue.drain([&](std::unique_ptr<int> value) { saving = saving || *value == 10; }, DrainLimits{1, 1},
              NeverOutOfTime{}, held);
  settle(ioc);
  ASSERT_EQ(sent, (std::vector<int>{10, 11}));
  ASSERT_EQ(queue.held_bytes(), 25u);
  // Source 3 fills the total but for 25 bytes.
  boost::asio::co_spawn(ioc, read_and_send(queue, 3, {30}, 50, {}, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(queue.bytes(), 75u);
  // Reader B of source 1 (20 bytes) waits for the share; reader D of source 2 (70 bytes) comes
  // after it and waits for the total.
  std::vector<int> let_go;
  std::vector<Queue::Room> rooms;
  rooms.reserve(2);
  boost::asio::co_spawn(ioc, [&]() -> boost::asio::awaitable<void> {
    Queue::Room room = co_await queue.take_room(20, 1);
    if (room) let_go.push_back(1);
    rooms.push_back(std::move(room));
  }, boost::asio::detached);
  boost::asio::co_spawn(ioc, read_when_room(queue, 2, let_go, 70, rooms), boost::asio::detached);
  settle(ioc);
  ASSERT_TRUE(let_go.empty());
  // The save ends: B fits the total and came first.
  saving = false;
  const std::uint64_t released[] = {1};
  queue.resume(released);
  settle(ioc);
  EXPECT_EQ(let_go, std::vector<int>{1});
  rooms.clear();
  while (queue.size() > 0) drain(queue);
  settle(ioc);
  EXPECT_EQ(let_go, (std::vector<int>{1, 2}));
}

// In every drain the sources whose next request is light go before those whose next is heavy,
// each group in its turns (fresh before backlog, served longest ago first); a light source applies
// its requests up to its first heavy one, which waits for the heavy turns of a later drain; and
// while a heavy request waits the light take at most half of the drain.
TEST(CommandQueue, LightRequestsGoBeforeHeavyOnesAndTakeAtMostHalfWhileAHeavyOneWaits) {
  struct Script {
    std::uint64_t source;
    std::vector<int> values;
    std::vector<RequestClass> kinds;
  };
  struct Case {
    const char* what;
    std::vector<Script> scripts;  // sent in this order
    std::size_t drain_total;
    std::vector<std::vector<int>> drains;
  };
  const RequestClass L = kLightRequest;
  const RequestClass H = kHeavyRequest;
  const Case cases[] = {
      {"a light request sent last goes before heavy ones sent earlier",
       {{1, {10}, {H}}, {2, {20}, {H}}, {3, {30}, {L}}},
       kDrainTotal,
       {{30, 10, 20}}},
      {"a light source stops at its heavy request, which keeps its place after it",
       {{1, {10, 11, 12}, {L, H, L}}, {2, {20, 21}, {H, L}}, {3, {30}, {L}}},
       kDrainTotal,
       {{10, 30, 20, 21}, {11, 12}}},
      {"while a heavy request waits the light take half the drain",
       {{1, {10}, {H}}, {2, {20}, {L}}, {3, {30}, {L}}, {4, {40}, {L}}, {5, {50}, {L}}},
       4,
       {{20, 30, 10}, {40, 50}}},
      {"without a heavy request the light take the whole drain",
       {{2, {20}, {L}}, {3, {30}, {L}}, {4, {40}, {L}}, {5, {50}, {L}}},
       4,
       {{20, 30, 40, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boost::asio::io_context ioc;
    Queue queue;
    std::vector<int> sent;
    for (const Script& script : c.scripts) {
      boost::asio::co_spawn(ioc, read_and_send(queue, script.source, script.values, 1, script.kinds, sent),
                            boost::asio::detached);
      settle(ioc);
    }
    for (const std::vector<int>& want : c.drains) EXPECT_EQ(drain(queue, c.drain_total), want);
    EXPECT_EQ(queue.size(), 0u);
  }
}

}  // namespace command_queue_test
}  // namespace ormela::server::network
