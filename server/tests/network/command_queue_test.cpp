#include "network/command_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <vector>

namespace ormela::net {
namespace {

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
  queue.drain([&](std::unique_ptr<int> value) { out.push_back(*value); }, limit);
  return out;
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

TEST(CommandQueue, CloseReleasesWaitingSendersAndFailsLaterSends) {
  boost::asio::io_context ioc;
  Queue queue(1);
  std::vector<bool> sent;
  boost::asio::co_spawn(ioc, send_range(queue, 0, 3, sent), boost::asio::detached);
  settle(ioc);
  ASSERT_EQ(sent, std::vector<bool>{true});
  queue.close();
  settle(ioc);
  EXPECT_EQ(sent, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace ormela::net
