#include "network/out_queue.hpp"
#include "../support/out_queue_frames.hpp"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace ormela::server::network {
namespace out_queue_test {

using Queue = testing::TextQueue;
using testing::drain_all;
using testing::msg;
using testing::shares_of;

// An allocator that throws std::bad_alloc while its flag is up, as any does once memory runs out.
template <class T>
struct RunsOut {
  using value_type = T;
  explicit RunsOut(std::shared_ptr<bool> flag) : out_of_memory(std::move(flag)) {}
  template <class U>
  RunsOut(const RunsOut<U>& other) : out_of_memory(other.out_of_memory) {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    if (*out_of_memory) throw std::bad_alloc();
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
  template <class U>
  bool operator==(const RunsOut<U>& other) const {
    return out_of_memory == other.out_of_memory;
  }
  std::shared_ptr<bool> out_of_memory;
};

// A queue outgrows the room it starts with well before it is full.
constexpr std::size_t kPushesToOutgrowTheRoom = kOutgoingQueueCapacity;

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

// The budget counts a frame from its push until it is written (the writer asks for the next
// one) or dropped: given up with its connection, or let go by a writer that has ended.
TEST(OutQueue, AFrameStaysInTheBudgetWhileItIsWritten) {
  struct Case {
    const char* name;
    void (*end)(Queue& queue);
    std::size_t bytes_after;
  };
  const Case cases[] = {
      {"written", [](Queue&) {}, 200},
      {"abandoned", [](Queue& queue) { queue.abandon(); }, 0},
      {"writer gone", [](Queue& queue) { queue.close_receiver(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ioc;
    auto budget = std::make_shared<OutgoingBudget>(1000);
    auto queue = std::make_shared<Queue>(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
    ASSERT_TRUE(queue->try_push(msg(std::string(300, 'a'))));
    ASSERT_TRUE(queue->try_push(msg(std::string(200, 'b'))));
    std::vector<std::size_t> popped;
    auto writer = [&]() -> boost::asio::awaitable<void> {
      if (auto item = co_await queue->pop()) popped.push_back((*item)->size());
    };
    boost::asio::co_spawn(ioc, writer(), boost::asio::detached);
    ioc.run();
    ASSERT_EQ(popped, std::vector<std::size_t>{300});
    EXPECT_EQ(budget->bytes(), 500u);
    EXPECT_EQ(queue->bytes_waiting(), 500u);
    std::vector<std::size_t> held;
    queue->for_each_held([&](const EncodedFrame& frame) { held.push_back(frame.size()); });
    EXPECT_EQ(held, (std::vector<std::size_t>{300, 200}));
    c.end(*queue);
    if (c.bytes_after != 0) {
      boost::asio::co_spawn(ioc, writer(), boost::asio::detached);
      ioc.restart();
      ioc.run();
    }
    EXPECT_EQ(budget->bytes(), c.bytes_after);
  }
}

// Frames that do not fit the budget are not queued, and a frame that a queue holds already costs
// another queue nothing.
TEST(OutQueue, AFrameOverTheBudgetIsNotQueuedAndASharedOneCountsOnce) {
  boost::asio::io_context ioc;
  auto budget = std::make_shared<OutgoingBudget>(100);
  Queue first(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
  Queue second(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
  const Frame shared = msg(std::string(80, 's'));
  EXPECT_EQ(first.push_frame(shared), PushResult::kQueued);
  EXPECT_EQ(first.push_frame(msg(std::string(30, 'x'))), PushResult::kOverBudget);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.push_frame(shared), PushResult::kQueued);
  EXPECT_EQ(budget->bytes(), 80u);
  EXPECT_EQ(shares_of({&first, &second}), (std::vector<double>{40, 40}));
  second.abandon();
  EXPECT_EQ(shares_of({&first, &second}), (std::vector<double>{80, 0}));
  EXPECT_EQ(budget->bytes(), 80u);
}

// A queue's share of a frame is the frame's size divided by the queues that hold a copy, the one
// being written included: two copies in one queue (a client that asked twice in a tick for one
// area's view) are that queue's alone, and free the frame's bytes when that queue goes.
TEST(OutQueue, AQueuesShareOfAFrameCountsTheQueuesThatHoldIt) {
  struct Case {
    const char* name;
    int copies_here;
    int copies_elsewhere;
    bool one_being_written;  // the first copy here has been handed to the writer
    double share_here;
  };
  constexpr std::size_t kSize = 300;
  const Case cases[] = {
      {"one copy", 1, 0, false, kSize},
      {"two copies", 2, 0, false, kSize},
      {"three copies, one being written", 3, 0, true, kSize},
      {"two copies here, one in another queue", 2, 1, false, kSize / 2},
      {"two copies here, two in another queue", 2, 2, false, kSize / 2},
      {"one being written here, one in another queue", 1, 1, true, kSize / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ioc;
    auto budget = std::make_shared<OutgoingBudget>(10000);
    auto here = std::make_shared<Queue>(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
    Queue elsewhere(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
    const Frame frame = msg(std::string(kSize, 'v'));
    ASSERT_TRUE(here->try_push(msg(std::string(10, 'o'))));  // a frame of its own
    for (int i = 0; i < c.copies_here; ++i) ASSERT_TRUE(here->try_push(frame));
    for (int i = 0; i < c.copies_elsewhere; ++i) ASSERT_TRUE(elsewhere.try_push(frame));
    double own = 10;
    if (c.one_being_written) {
      auto writer = [&]() -> boost::asio::awaitable<void> {
        (void)co_await here->pop();  // its own frame, written
        (void)co_await here->pop();  // the first copy, being written
      };
      boost::asio::co_spawn(ioc, writer(), boost::asio::detached);
      ioc.run();
      EXPECT_EQ(here->size(), static_cast<std::size_t>(c.copies_here - 1));
      own = 0;
    }
    const std::vector<double> shares = shares_of({here.get(), &elsewhere});
    EXPECT_EQ(shares[0], c.share_here + own);
    EXPECT_EQ(shares[0] + shares[1], static_cast<double>(budget->bytes()));
    here->abandon();
    EXPECT_EQ(budget->bytes(), c.copies_elsewhere == 0 ? 0 : kSize);
  }
}

// A frame counts only once its queue holds it: a push that finds no memory for the queue's room
// throws, and leaves the budget and the frame's count of copies as they were.
TEST(OutQueue, APushThatFindsNoMemoryLeavesTheBudgetAsItWas) {
  struct Case {
    const char* name;
    bool held_elsewhere;  // another queue holds the frame already
  };
  const Case cases[] = {{"a frame of its own", false}, {"a frame another queue holds", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ioc;
    auto budget = std::make_shared<OutgoingBudget>(100000);
    auto out_of_memory = std::make_shared<bool>(false);
    using Limited = OutQueue<std::string, RunsOut<Frame>>;
    Limited queue(ioc.get_executor(), OutQueueLimits{}, nullptr, budget, RunsOut<Frame>(out_of_memory));
    Queue elsewhere(ioc.get_executor(), OutQueueLimits{}, nullptr, budget);
    const Frame frame = msg(std::string(100, 'f'));
    if (c.held_elsewhere) {
      ASSERT_TRUE(elsewhere.try_push(frame));
    }
    *out_of_memory = true;
    // The queue fills the room it has; the push that needs more throws.
    bool threw = false;
    for (std::size_t push = 0; push < kPushesToOutgrowTheRoom && !threw; ++push) {
      const std::size_t total = budget->bytes();
      const std::size_t copies = frame->queued_copies().load();
      const std::size_t held = queue.size();
      try {
        EXPECT_EQ(queue.push_frame(frame), PushResult::kQueued);
      } catch (const std::bad_alloc&) {
        threw = true;
        EXPECT_EQ(budget->bytes(), total);
        EXPECT_EQ(frame->queued_copies().load(), copies);
        EXPECT_EQ(queue.size(), held);
      }
    }
    ASSERT_TRUE(threw);
    *out_of_memory = false;
    queue.abandon();
    EXPECT_EQ(budget->bytes(), c.held_elsewhere ? frame->size() : 0u);
    EXPECT_EQ(frame->queued_copies().load(), c.held_elsewhere ? 1u : 0u);
  }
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
