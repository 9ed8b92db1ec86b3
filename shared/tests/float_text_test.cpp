/*
 * Compares the ways a double is written as text. The found and debug forms keep ".0" on whole
 * numbers, while the plain and display forms drop it; of the four, only the debug form turns to an
 * exponent for very large or very small values.
 */
#include "float_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

namespace ormela {
namespace float_text_test {

struct Case {
  double value;
  const char* found;
  // Expected for every row, and so also used to label failures of the other two forms.
  const char* debug;
  const char* plain;
};

TEST(FloatText, FoundDebugAndPlainForms) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows sit on both sides of the debug form's switch to an exponent: 9999999999999998.0 and
  // 1e-4 are written out, 1e16 and 5e-5 are not. Negative zero keeps its sign in all three forms.
  const Case cases[] = {
      {3.0, "3.0", "3.0", "3"},
      {400.0, "400.0", "400.0", "400"},
      {37.5, "37.5", "37.5", "37.5"},
      {0.25, "0.25", "0.25", "0.25"},
      {-1.5, "-1.5", "-1.5", "-1.5"},
      {0.0, "0.0", "0.0", "0"},
      {-0.0, "-0.0", "-0.0", "-0"},
      {0.1, "0.1", "0.1", "0.1"},
      {1e16, "10000000000000000.0", "1e16", "10000000000000000"},
      {1.5e16, "15000000000000000.0", "1.5e16", "15000000000000000"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0", "9999999999999998"},
      {5e-5, "0.00005", "5e-5", "0.00005"},
      {1e-4, "0.0001", "0.0001", "0.0001"},
      {-1.25e-7, "-0.000000125", "-1.25e-7", "-0.000000125"},
      {1e300, nullptr, "1e300", nullptr},
      {static_cast<double>(0.1f), "0.10000000149011612", "0.10000000149011612", "0.10000000149011612"},
      {inf, "inf", "inf", "inf"},
      {-inf, "-inf", "-inf", "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    std::string found;
    append_found_float(found, c.value);
    // A null expectation means the form is not checked for that value, as with 1e300.
    if (c.found != nullptr) {
      EXPECT_EQ(found, c.found) << c.debug;
    }
    std::string debug;
    append_debug_float(debug, c.value);
    EXPECT_EQ(debug, c.debug);
    if (c.plain != nullptr) {
      EXPECT_EQ(plain_float(c.value), c.plain) << c.debug;
    }
  }
}

TEST(FloatText, DisplayFormIsTheShortestDecimalWithoutExponentOrTrailingPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  // 0.1 + 0.2 needs all 17 digits, since a shorter decimal would read back as a different double.
  const std::pair<double, const char*> cases[] = {
      {30.0, "30"},
      {12.5, "12.5"},
      {0.0, "0"},
      {0.02, "0.02"},
      {-1.5, "-1.5"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {inf, "inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& [value, expected] : cases) {
    std::string text;
    append_display_float(text, value);
    EXPECT_EQ(text, expected);
  }
}

}  // namespace float_text_test
}  // namespace ormela
