#include "network/ring_queue.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "../support/failing_allocation.hpp"

namespace ormela::server::network {
namespace ring_queue_test {

// A value that knows its number, and whose copies alive show in its token's use count.
struct Numbered {
  int number = 0;
  std::shared_ptr<int> token;
};
using Ring = RingQueue<Numbered>;

// Steps on a line: a positive number adds that many values, a negative one takes that many.
struct RingCase {
  const char* name;
  std::size_t first_capacity;
  std::vector<int> steps;
};

// Values come out in the order they went in, whether the line wraps around its block, grows while
// wrapped, or runs empty and fills again; and every value is destroyed once, taken or left in the
// line when it goes.
TEST(RingQueue, ValuesLeaveInTheOrderTheyCameAndAreDestroyedOnce) {
  const RingCase cases[] = {
      {"fills its block without wrapping", 4, {4, -4}},
      {"wraps around its block", 4, {3, -2, 3, -4}},
      {"grows while wrapped", 4, {3, -2, 5, -6}},
      {"grows twice while wrapped", 2, {2, -1, 2, -1, 6, -8}},
      {"runs empty and fills again", 4, {4, -4, 7, -3, 2}},
      {"keeps what is left when it goes", 4, {3, -1, 6}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto token = std::make_shared<int>(0);
    std::deque<int> expected;
    int next = 0;
    {
      Ring ring;
      for (const int step : c.steps) {
        for (int i = 0; i < step; ++i) {
          ring.grow_if_full(c.first_capacity);
          ring.emplace_back(next, token);
          expected.push_back(next++);
        }
        for (int i = 0; i > step; --i) {
          ASSERT_FALSE(ring.empty());
          EXPECT_EQ(ring.front().number, expected.front());
          ring.pop_front();
          expected.pop_front();
        }
        ASSERT_EQ(ring.size(), expected.size());
        EXPECT_EQ(token.use_count(), static_cast<long>(expected.size()) + 1);
      }
    }
    EXPECT_EQ(token.use_count(), 1);
  }
}

// Growing is the one step that allocates: when it finds no memory the line is as it was, and a
// line given back its storage once empty fills again.
TEST(RingQueue, AGrowthThatFindsNoMemoryLeavesTheLineAsItWas) {
  Ring ring;
  for (int i = 0; i < 2; ++i) {
    ring.grow_if_full(2);
    ring.emplace_back(i, nullptr);
  }
  ring.pop_front();
  ring.grow_if_full(2);
  ring.emplace_back(2, nullptr);  // wrapped: 1 at the end of the block, 2 at its start
  {
    testing_support::FailingAllocation no_memory(0);
    EXPECT_THROW(ring.grow_if_full(2), std::bad_alloc);
  }
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring.capacity(), 2u);
  for (const int number : {1, 2}) {
    EXPECT_EQ(ring.front().number, number);
    ring.pop_front();
  }
  ring.release();
  EXPECT_EQ(ring.capacity(), 0u);
  ring.grow_if_full(2);
  ring.emplace_back(3, nullptr);
  EXPECT_EQ(ring.front().number, 3);
}

}  // namespace ring_queue_test
}  // namespace ormela::server::network
