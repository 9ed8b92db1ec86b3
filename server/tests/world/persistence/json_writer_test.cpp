#include "world/persistence/json_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ormela::persistence {
namespace {

TEST(JsonWriterTest, FloatsTakeTheShortestDigitsPlainOrWithAnExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0, "1.0"},
      {12.0, "12.0"},
      {100.0, "100.0"},
      {12.25, "12.25"},
      {0.5, "0.5"},
      {0.015, "0.015"},
      {-1.5, "-1.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      // The plain range ends at powers of ten -5 and 15.
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.000001, "1e-6"},
      {0.00000015, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {2.5e20, "2.5e+20"},
      {1e100, "1e+100"},
      {-2.5e-100, "-2.5e-100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {1.0000000000000002, "1.0000000000000002"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    w.f64(c.value);
    EXPECT_EQ(w.text(), c.text) << c.text;
    EXPECT_EQ(w.wrote_non_finite(), std::string(c.text) == "null") << c.text;
  }
}

TEST(JsonWriterTest, IntegersAtTheirLimits) {
  struct Case {
    bool is_signed;
    std::int64_t s;
    std::uint64_t u;
    const char* text;
  };
  const Case cases[] = {
      {false, 0, 0, "0"},
      {false, 0, std::numeric_limits<std::uint32_t>::max(), "4294967295"},
      {false, 0, std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {true, std::numeric_limits<std::int32_t>::min(), 0, "-2147483648"},
      {true, std::numeric_limits<std::int32_t>::max(), 0, "2147483647"},
      {true, -1, 0, "-1"},
      {true, 0, 0, "0"},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    if (c.is_signed) {
      w.signed_integer(c.s);
    } else {
      w.unsigned_integer(c.u);
    }
    EXPECT_EQ(w.text(), c.text);
  }
}

TEST(JsonWriterTest, StringsEscapeQuotesBackslashesAndControlCharactersOnly) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x0b", R"("\u000b")"},
      {"\x1b[31m", R"("\u001b[31m")"},
      {"\x1f", R"("\u001f")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"Zoë 東京 🌲", "\"Zoë 東京 🌲\""},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    w.string(c.in);
    EXPECT_EQ(w.text(), c.out);
  }
}

TEST(JsonWriterTest, WritesCompactlyInTheOrderGiven) {
  JsonWriter w;
  w.raw('{');
  w.key("a");
  w.boolean(true);
  w.raw(',');
  w.key("b");
  w.null();
  w.raw(',');
  w.key("c");
  w.boolean(false);
  w.raw('}');
  EXPECT_EQ(w.take(), R"({"a":true,"b":null,"c":false})");
}

}  // namespace
}  // namespace ormela::persistence
