/*
 * Checks duration text against a table: the unit is the largest one, up to seconds, that the
 * duration reaches, the fraction is exact without trailing zeros (63200us gives 63.2ms), and a
 * negative duration reads as 0ns.
 */
#include "utils/duration_text.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace ormela::utils {
namespace duration_text_test {

using namespace std::chrono_literals;

TEST(DurationDebugText, PicksLargestUnitAndExactFraction) {
  const struct {
    std::chrono::nanoseconds duration;
    const char* text;
  } cases[] = {
      {50ms, "50ms"},
      {63200us, "63.2ms"},
      {1250ms, "1.25s"},
      {120ms, "120ms"},
      {50ms + 1ns, "50.000001ms"},
      {1s + 5ns, "1.000000005s"},
      {999ns, "999ns"},
      {1500ns, "1.5\u00b5s"},
      {0ns, "0ns"},
      {-3ns, "0ns"},
      {3600s, "3600s"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_debug_text(c.duration), c.text) << c.duration.count();
}

}  // namespace duration_text_test
}  // namespace ormela::utils
