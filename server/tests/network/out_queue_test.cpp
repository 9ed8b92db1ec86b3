#include "network/out_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ormela::net {
namespace {

using Queue = OutQueue<std::string>;

std::shared_ptr<const std::string> msg(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Pops until the queue reports its end, collecting what came out.
boost::asio::awaitable<void> drain_all(std::shared_ptr<Queue> queue, std::vector<std::string>& out) {
  while (auto item = co_await queue->pop()) out.push_back(**item);
}

TEST(OutQueue, RefusesWhenFullAndNeverWaits) {
  boost::asio::io_context ioc;
  Queue queue(ioc.get_executor(), 3);
  EXPECT_TRUE(queue.try_push(msg("a")));
  EXPECT_TRUE(queue.try_push(msg("b")));
  EXPECT_TRUE(queue.try_push(msg("c")));
  EXPECT_FALSE(queue.try_push(msg("d")));
  EXPECT_EQ(queue.size(), 3u);
}

TEST(OutQueue, DefaultCapacityIs256) {
  boost::asio::io_context ioc;
  Queue queue(ioc.get_executor());
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(queue.try_push(msg("x")));
  EXPECT_FALSE(queue.try_push(msg("x")));
}

TEST(OutQueue, ReceiverDrainsWhatIsQueuedAfterSenderCloses) {
  boost::asio::io_context ioc;
  auto queue = std::make_shared<Queue>(ioc.get_executor());
  queue->try_push(msg("a"));
  queue->try_push(msg("b"));
  queue->close_sender();
  EXPECT_FALSE(queue->try_push(msg("late")));
  std::vector<std::string> out;
  boost::asio::co_spawn(ioc, drain_all(queue, out), boost::asio::detached);
  ioc.run();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
}

TEST(OutQueue, GoneReceiverRefusesPuts) {
  boost::asio::io_context ioc;
  Queue queue(ioc.get_executor());
  queue.try_push(msg("a"));
  queue.close_receiver();
  EXPECT_FALSE(queue.try_push(msg("b")));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(OutQueue, WakesAWaitingReceiverFromAnotherThread) {
  boost::asio::io_context ioc;
  auto queue = std::make_shared<Queue>(ioc.get_executor());
  std::vector<std::string> out;
  boost::asio::co_spawn(ioc, drain_all(queue, out), boost::asio::detached);
  std::thread runner([&] { ioc.run(); });
  constexpr int kCount = 2000;
  int pushed = 0;
  while (pushed < kCount) {
    if (queue->try_push(msg(std::to_string(pushed)))) ++pushed;
  }
  queue->close_sender();
  runner.join();
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
}  // namespace ormela::net
