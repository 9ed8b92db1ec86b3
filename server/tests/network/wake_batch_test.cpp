#include "network/wake_batch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/out_queue.hpp"
#include "../support/out_queue_frames.hpp"

namespace ormela::server::network {
namespace wake_batch_test {

using Queue = testing::TextQueue;
using testing::drain_all;
using testing::msg;

TEST(WakeBatch, AFramePutIntoAWaitingWritersQueueIsDeliveredAfterTheFlush) {
  boost::asio::io_context ioc;
  auto batch = std::make_shared<WakeBatch>(ioc.get_executor());
  auto queue = std::make_shared<Queue>(ioc.get_executor(), OutQueueLimits{}, batch);
  std::vector<std::string> out;
  boost::asio::co_spawn(ioc, drain_all(queue, out), boost::asio::detached);
  ioc.poll();  // the writer now waits

  ASSERT_TRUE(queue->try_push(msg("a")));
  ASSERT_TRUE(queue->try_push(msg("b")));
  EXPECT_EQ(batch->pending(), 1u);  // one wake-up per wait, however many frames
  ioc.poll();
  EXPECT_TRUE(out.empty());  // held back until the flush

  batch->flush();
  EXPECT_EQ(batch->pending(), 0u);
  ioc.poll();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));

  // Closing the sending side wakes the writer at once, without a flush.
  queue->close_sender();
  ioc.run();
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
}

TEST(WakeBatch, OneRoundOfFramesReachesEveryWriterInOrder) {
  constexpr int kWriters = 50;
  constexpr int kRounds = 40;
  constexpr int kFramesPerRound = 3;
  boost::asio::io_context ioc;
  auto batch = std::make_shared<WakeBatch>(ioc.get_executor());
  std::vector<std::shared_ptr<Queue>> queues;
  std::vector<std::vector<std::string>> outs(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    auto strand = boost::asio::make_strand(ioc);
    queues.push_back(std::make_shared<Queue>(strand, OutQueueLimits{}, batch));
    boost::asio::co_spawn(strand, drain_all(queues.back(), outs[w]), boost::asio::detached);
  }
  auto work = boost::asio::make_work_guard(ioc);
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t) pool.emplace_back([&] { ioc.run(); });

  // The sending thread plays the game loop: a round of frames to every queue, then one flush.
  std::vector<std::string> expected;
  for (int round = 0; round < kRounds; ++round) {
    for (int f = 0; f < kFramesPerRound; ++f) {
      const std::string text = std::to_string(round) + "." + std::to_string(f);
      expected.push_back(text);
      const Frame frame = msg(text);  // one frame shared by every queue
      for (const auto& queue : queues) ASSERT_TRUE(queue->try_push(frame));
    }
    batch->flush();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (const auto& queue : queues) queue->close_sender();
  work.reset();
  for (std::thread& t : pool) t.join();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(outs[w], expected) << "writer " << w;
}

TEST(WakeBatch, AConnectionClosedBetweenPushAndFlushIsHarmless) {
  boost::asio::io_context ioc;
  auto batch = std::make_shared<WakeBatch>(ioc.get_executor());
  std::vector<std::string> out;
  {
    auto queue = std::make_shared<Queue>(ioc.get_executor(), OutQueueLimits{}, batch);
    boost::asio::co_spawn(ioc, drain_all(queue, out), boost::asio::detached);
    ioc.poll();
    ASSERT_TRUE(queue->try_push(msg("late")));
    // The writer ends (its socket failed) and the connection lets the queue go before the flush.
    queue->close_receiver();
    queue->close_sender();
    ioc.poll();
  }
  EXPECT_EQ(batch->pending(), 1u);
  batch->flush();
  ioc.run();
  EXPECT_TRUE(out.empty());
  ioc.restart();
  batch->flush();  // nothing left: no hand-over
  EXPECT_EQ(ioc.poll(), 0u);
}

// The sending side learns how far behind it the pool has been: a round handed over waits until
// the pool has run the work queued before it; one still waiting counts until the time asked
// about, one passed on by how long it waited; each look starts afresh.
TEST(WakeBatch, TellsHowLongTheRoundsHandedOverWaitedForThePool) {
  using Clock = WakeBatch::Clock;
  using namespace std::chrono_literals;
  boost::asio::io_context ioc;
  auto batch = std::make_shared<WakeBatch>(ioc.get_executor());
  auto queue = std::make_shared<Queue>(ioc.get_executor(), OutQueueLimits{}, batch);
  std::vector<std::string> out;
  boost::asio::co_spawn(ioc, drain_all(queue, out), boost::asio::detached);
  ioc.poll();
  batch->flush();  // nothing to hand over
  EXPECT_EQ(batch->take_lag(Clock::now() + 1h), Clock::duration::zero());

  // Work already queued in the pool (other sockets' reads and writes) comes before the round.
  constexpr auto kEarlierWork = 20ms;
  boost::asio::post(ioc, [&] { std::this_thread::sleep_for(kEarlierWork); });
  ASSERT_TRUE(queue->try_push(msg("a")));
  const Clock::time_point before = Clock::now();
  batch->flush();
  EXPECT_GE(batch->take_lag(before + 1h), 1h - 1s) << "still waiting";
  ioc.poll();
  EXPECT_EQ(out, std::vector<std::string>{"a"});
  const Clock::duration waited = batch->take_lag(Clock::now() + 1h);
  EXPECT_GE(waited, kEarlierWork);
  EXPECT_LT(waited, 1h) << "passed on: counted by its own wait";
  EXPECT_EQ(batch->take_lag(Clock::now() + 1h), Clock::duration::zero()) << "taken";
  queue->close_sender();
  ioc.restart();
  ioc.run();
}

}  // namespace wake_batch_test
}  // namespace ormela::server::network
