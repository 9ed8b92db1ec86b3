#include "network/outgoing_shares.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "network/outgoing_budget.hpp"
#include "network/out_sink.hpp"

namespace ormela::server::network {
namespace outgoing_shares_test {

constexpr std::size_t kBound = 1'000'000;

// A frame and the holders of its queued copies (a holder named twice holds two copies).
struct Held {
  std::size_t size;
  std::vector<std::size_t> holders;
};

// The ranking of `holders` queues holding `held`, every copy counted in a budget as a queue
// counts the copies it takes in.
class Ranking {
 public:
  Ranking(std::size_t holders, const std::vector<Held>& held) {
    for (std::size_t h = 0; h < holders; ++h) shares.add_holder();
    for (const Held& frame : held) {
      frames_.push_back(make_frame(std::vector<std::uint8_t>(frame.size, 1)));
      for (std::size_t copy = 0; copy < frame.holders.size(); ++copy) EXPECT_TRUE(budget.try_add(frames_.back()));
    }
    for (std::size_t f = 0; f < held.size(); ++f) {
      for (const std::size_t holder : held[f].holders) shares.add_copy(holder, *frames_[f]);
    }
    shares.rank();
  }
  std::vector<double> all(std::size_t holders) const {
    std::vector<double> result;
    for (std::size_t h = 0; h < holders; ++h) result.push_back(shares.share(h));
    return result;
  }

  OutgoingBudget budget{kBound};
  OutgoingShares shares;

 private:
  std::vector<Frame> frames_;
};

// A share is each frame's size divided by the queues that hold a copy of it (not by its copies),
// so the shares add up to what the bound counts.
TEST(OutgoingShares, AShareIsEachFramesSizeOverTheQueuesHoldingIt) {
  struct Case {
    const char* name;
    std::size_t holders;
    std::vector<Held> held;
    std::vector<double> shares;
  };
  const Case cases[] = {
      {"a frame of its own", 1, {{100, {0}}}, {100}},
      {"a frame shared by a pair", 2, {{1000, {0, 1}}}, {500, 500}},
      {"asked for twice", 1, {{300, {0, 0}}}, {300}},
      {"twice here, once elsewhere", 2, {{300, {0, 0, 1}}}, {150, 150}},
      {"a room of four, one with a reply of its own", 4, {{400, {0, 1, 2, 3}}, {40, {2}}}, {100, 100, 140, 100}},
      {"nothing held", 2, {{60, {1}}}, {0, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ranking ranking(c.holders, c.held);
    EXPECT_EQ(ranking.all(c.holders), c.shares);
    double sum = 0;
    for (const double share : c.shares) sum += share;
    EXPECT_EQ(sum, static_cast<double>(ranking.budget.bytes()));
  }
}

// Closing a holder leaves its shared frames to their other holders: the partner of a closed
// member of a pair holds the pair's frame alone and ranks first next. Equal shares go by the
// bytes waiting, then by the order the holders came in; nobody who holds nothing is ranked.
TEST(OutgoingShares, ClosingAHolderHandsItsSharedFramesToTheOthers) {
  struct Case {
    const char* name;
    std::size_t holders;
    std::vector<Held> held;
    std::vector<std::size_t> order;  // closed highest first, until none is left
  };
  const Case cases[] = {
      {"two pairs and an honest reader", 5, {{1000, {0, 1}}, {1000, {2, 3}}, {40, {4}}}, {0, 1, 2, 3, 4}},
      {"a pair ahead of a smaller own frame", 3, {{1000, {1, 2}}, {400, {0}}}, {1, 2, 0}},
      {"equal shares, more waiting first", 3, {{100, {0}}, {50, {1}}, {100, {1, 2}}, {50, {2}}}, {1, 2, 0}},
      {"a room of three loses members", 4, {{300, {0, 1, 2}}, {120, {3}}}, {3, 0, 1, 2}},
      {"nothing held", 2, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ranking ranking(c.holders, c.held);
    std::vector<std::size_t> order;
    while (const std::optional<std::size_t> highest = ranking.shares.highest()) {
      order.push_back(*highest);
      ranking.shares.close(*highest);
      ASSERT_LE(order.size(), c.holders);
    }
    EXPECT_EQ(order, c.order);
    for (std::size_t h = 0; h < c.holders; ++h) EXPECT_EQ(ranking.shares.share(h), 0);
  }
}

// A room's frame moves to the members that stay as others close: 300 bytes among three, then two,
// then one.
TEST(OutgoingShares, ASharedFramesBytesStayWithTheMembersLeft) {
  Ranking ranking(3, {{300, {0, 1, 2}}});
  EXPECT_EQ(ranking.all(3), (std::vector<double>{100, 100, 100}));
  ranking.shares.close(1);
  EXPECT_EQ(ranking.all(3), (std::vector<double>{150, 0, 150}));
  ranking.shares.close(0);
  EXPECT_EQ(ranking.all(3), (std::vector<double>{0, 0, 300}));
  EXPECT_EQ(ranking.shares.bytes_waiting(2), 300u);
}

}  // namespace outgoing_shares_test
}  // namespace ormela::server::network
