#include "enum_count.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace ormela {
namespace enum_count_test {

enum class Three : std::uint8_t { A, B, C };
enum class One { Only };
enum class WithGap { A, B, D = 3 };  // counts up to the gap
enum Plain { kFirst, kSecond };      // unscoped enumerators count the same way
enum class Full : std::uint8_t {
  E0, E1, E2, E3, E4, E5, E6, E7, E8, E9, E10, E11, E12, E13, E14, E15, E16, E17, E18, E19,
};

TEST(EnumCountTest, CountsTheEnumeratorsFromZeroUpToTheFirstValueWithoutAName) {
  static_assert(enumerator_count<Three>() == 3);
  static_assert(enumerator_count<One>() == 1);
  static_assert(enumerator_count<WithGap>() == 2);
  static_assert(enumerator_count<Plain>() == 2);
  static_assert(enumerator_count<Full>() == 20);
  static_assert(names_an_enumerator<Three::C>());
  static_assert(!names_an_enumerator<static_cast<Three>(3)>());
  EXPECT_EQ(enumerator_count<Three>(), 3u);
}

}  // namespace enum_count_test
}  // namespace ormela
