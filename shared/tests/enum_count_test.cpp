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

// Sixteen enumerators named after a prefix, to spell enumerations of hundreds of values.
#define ENUM_COUNT_TEST_SIXTEEN(p) \
  p##0, p##1, p##2, p##3, p##4, p##5, p##6, p##7, p##8, p##9, p##A, p##B, p##C, p##D, p##E, p##F
#define ENUM_COUNT_TEST_256                                                                                  \
  ENUM_COUNT_TEST_SIXTEEN(a), ENUM_COUNT_TEST_SIXTEEN(b), ENUM_COUNT_TEST_SIXTEEN(c), ENUM_COUNT_TEST_SIXTEEN(d), \
      ENUM_COUNT_TEST_SIXTEEN(e), ENUM_COUNT_TEST_SIXTEEN(f), ENUM_COUNT_TEST_SIXTEEN(g),                      \
      ENUM_COUNT_TEST_SIXTEEN(h), ENUM_COUNT_TEST_SIXTEEN(i), ENUM_COUNT_TEST_SIXTEEN(j),                      \
      ENUM_COUNT_TEST_SIXTEEN(k), ENUM_COUNT_TEST_SIXTEEN(l), ENUM_COUNT_TEST_SIXTEEN(m),                      \
      ENUM_COUNT_TEST_SIXTEEN(n), ENUM_COUNT_TEST_SIXTEEN(o), ENUM_COUNT_TEST_SIXTEEN(p)
// Every value of its underlying type named: counting stops at the bound, not past the type's end.
enum class EveryByte : std::uint8_t { ENUM_COUNT_TEST_256 };
// More enumerators than the bound: counts as the bound.
enum class PastTheBound : std::uint16_t { ENUM_COUNT_TEST_256, ENUM_COUNT_TEST_SIXTEEN(q) };
#undef ENUM_COUNT_TEST_256
#undef ENUM_COUNT_TEST_SIXTEEN

TEST(EnumCountTest, CountsTheEnumeratorsFromZeroUpToTheFirstValueWithoutAName) {
  static_assert(enumerator_count<Three>() == 3);
  static_assert(enumerator_count<One>() == 1);
  static_assert(enumerator_count<WithGap>() == 2);
  static_assert(enumerator_count<Plain>() == 2);
  static_assert(enumerator_count<Full>() == 20);
  static_assert(enumerator_count<EveryByte>() == kMaxCountedEnumerators);
  static_assert(enumerator_count<PastTheBound>() == kMaxCountedEnumerators);
  static_assert(names_an_enumerator<PastTheBound::qF>());
  static_assert(names_an_enumerator<Three::C>());
  static_assert(!names_an_enumerator<static_cast<Three>(3)>());
  EXPECT_EQ(enumerator_count<Three>(), 3u);
}

}  // namespace enum_count_test
}  // namespace ormela
