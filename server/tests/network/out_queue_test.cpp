#include "network/out_queue.hpp"
#include "../support/out_queue_frames.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ormela::server::network {
namespace out_queue_test {

using Queue = testing::TextQueue;
using testing::drain_all;
using testing::msg;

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

TEST(OutQueue, BytesAreBoundedTooButOneLargeFrameFitsAnEmptyQueue) {
  boost::asio::io_context ioc;
  Queue queue(ioc.get_executor(), OutQueueLimits{10, 8});
  struct Step {
    std::size_t size;
    bool accepted;
    std::size_t bytes_after;
  };
  const Step steps[] = {
      {5, true, 5}, {3, true, 8}, {1, false, 8},  // the byte bound is reached
  };
  Queue fresh(ioc.get_executor(), OutQueueLimits{10, 8});
  EXPECT_TRUE(fresh.has_room());
  for (const Step& step : steps) {
    EXPECT_EQ(queue.try_push(msg(std::string(step.size, 'x'))), step.accepted) << step.size;
    EXPECT_EQ(queue.bytes(), step.bytes_after) << step.size;
  }
  // A message as large as the one just refused would not fit either, until the writer takes some.
  EXPECT_FALSE(queue.has_room());
  queue.close_receiver();
  EXPECT_FALSE(queue.has_room());
  Queue empty(ioc.get_executor(), OutQueueLimits{10, 8});
  EXPECT_TRUE(empty.try_push(msg(std::string(20, 'x'))));  // never undeliverable for its size alone
  EXPECT_FALSE(empty.try_push(msg("y")));
}

TEST(OutQueue, DefaultByteBoundIs8MiB) {
  boost::asio::io_context ioc;
  Queue queue(ioc.get_executor());
  const Frame mebibyte = make_frame(std::vector<std::uint8_t>(1024 * 1024));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(queue.try_push(mebibyte));
  EXPECT_FALSE(queue.try_push(msg("x")));
  EXPECT_EQ(queue.bytes(), kOutgoingQueueBytes);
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
  EXPECT_EQ(queue.bytes(), 0u);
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

}  // namespace out_queue_test
}  // namespace ormela::server::network
