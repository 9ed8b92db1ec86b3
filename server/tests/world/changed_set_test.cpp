#include "world/changed_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

namespace ormela::world {
namespace changed_set_test {

std::vector<Entity> walk(const ChangedSet& set) {
  std::vector<Entity> out;
  set.for_each([&out](Entity e) { out.push_back(e); });
  return out;
}

// Random marks, lookups and clears over a few slots and generations (so slots are often marked
// under two or three generations at once) behave exactly as a plain hash set of handles, and the
// walk visits each handle once: the newest handle of each slot by ascending slot first.
TEST(ChangedSetTest, BehavesAsAPlainSetOfHandles) {
  struct Case {
    std::uint32_t slots;
    std::uint32_t generations;
    int clear_one_in;
  };
  const Case cases[] = {{8, 3, 40}, {200, 2, 300}, {5000, 1, 4000}, {70, 4, 1000000}};
  std::mt19937 rng(20261213);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slots);
    ChangedSet set;
    std::unordered_set<Entity> plain;
    std::uniform_int_distribution<std::uint32_t> slot(0, c.slots - 1);
    std::uniform_int_distribution<std::uint32_t> generation(0, c.generations - 1);
    std::uniform_int_distribution<int> action(0, c.clear_one_in - 1);
    for (int step = 0; step < 20000; ++step) {
      const Entity e{slot(rng), generation(rng)};
      if (action(rng) == 0) {
        set.clear();
        plain.clear();
      } else if (step % 3 == 0) {
        ASSERT_EQ(set.contains(e), plain.contains(e));
      } else {
        ASSERT_EQ(set.insert(e), plain.insert(e).second);
      }
      ASSERT_EQ(set.size(), plain.size());
      ASSERT_EQ(set.empty(), plain.empty());
      if (step % 500 != 0) continue;

      const std::vector<Entity> walked = walk(set);
      ASSERT_EQ(walked.size(), plain.size());
      ASSERT_EQ(std::unordered_set<Entity>(walked.begin(), walked.end()), plain);
      // The newest handle of every slot comes first, by ascending slot.
      std::vector<Entity> newest;
      for (const Entity h : plain) {
        auto it = std::find_if(newest.begin(), newest.end(), [&](Entity n) { return n.index == h.index; });
        if (it == newest.end()) {
          newest.push_back(h);
        } else if (h.generation > it->generation) {
          *it = h;
        }
      }
      std::sort(newest.begin(), newest.end());
      ASSERT_EQ(std::vector<Entity>(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(newest.size())),
                newest);
    }
  }
}

TEST(ChangedSetTest, CopiesCompareByTheirHandles) {
  ChangedSet a;
  a.insert({3, 0});
  a.insert({700, 1});
  a.insert({3, 2});
  ChangedSet b = a;
  EXPECT_EQ(a, b);
  ChangedSet c;  // the same handles marked in another order
  c.insert({3, 2});
  c.insert({700, 1});
  c.insert({3, 0});
  EXPECT_EQ(a, c);
  b.insert({4, 0});
  EXPECT_FALSE(a == b);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(walk(b), std::vector<Entity>{});
  EXPECT_FALSE(b.contains({3, 2}));
  EXPECT_TRUE(b.insert({3, 0}));  // marks again after a clear
  EXPECT_EQ(walk(b), (std::vector<Entity>{Entity{3, 0}}));
}

}  // namespace changed_set_test
}  // namespace ormela::world
