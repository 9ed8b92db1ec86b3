#include "world/slot_bits.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ormela::world {
namespace {

TEST(SlotBitsTest, EachSlotKeepsItsOwnBit) {
  struct Step {
    std::uint32_t slot;
    bool on;
  };
  // Slots in one word, across a word's edge and far past the end, set and cleared in turn.
  const std::vector<Step> steps = {{0, true},   {63, true},    {64, true}, {1000, true},
                                   {63, false}, {5000, false}, {0, false}};
  SlotBits bits;
  std::vector<bool> expected(5001, false);
  for (const Step& step : steps) {
    bits.set(Entity{step.slot, 1}, step.on);
    expected[step.slot] = step.on;
    for (std::uint32_t slot = 0; slot < expected.size(); ++slot) {
      ASSERT_EQ(bits.test(Entity{slot, 7}), expected[slot]) << "slot " << slot << " after setting " << step.slot;
    }
  }
  EXPECT_FALSE(bits.test(Entity{100000, 1})) << "past the end";
  bits.set(Entity{64, 1}, true);
  bits.clear();
  EXPECT_FALSE(bits.test(Entity{64, 1}));
}

}  // namespace
}  // namespace ormela::world
