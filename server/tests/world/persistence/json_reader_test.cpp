/*
 * Pins down the JSON reader's behaviour on literal texts: which values it returns, and the exact
 * fault text with line and column when it refuses. Most tests are tables whose rows go through
 * `outcome`, which builds a reader over the text, runs one read on it and turns a thrown fault
 * into a comparable string. The first test calls `fault_text` directly, since the positions
 * expected elsewhere depend on it. One test feeds the reader what `append_json_float` wrote, tying
 * reader and writer together. The last two cover the nesting limit.
 */
#include "world/persistence/json_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "world/persistence/json_writer.hpp"

namespace ormela::world::persistence {
namespace json_reader_test {

// Runs `read` over `text` and returns the fault's text, or "ok" when it read without one.
std::string outcome(const std::string& text, const std::function<void(JsonReader&)>& read) {
  JsonReader r(text);
  try {
    read(r);
    // Reached whenever `read` returns, even if it stopped before the end of the text; nothing here
    // looks at what is left.
    return "ok";
  } catch (const JsonReadFailure& failure) {
    // The fault carries an offset, not a line and column, so rendering it takes the same text the
    // reader was given. Another exception type is not caught here and would fail the calling test.
    return fault_text(text, failure.fault());
  }
}

TEST(JsonReaderTest, FaultTextCountsLinesAndByteColumns) {
  struct Case {
    std::string text;
    JsonFault fault;
    const char* expected;
  };
  const Case cases[] = {
      {"", {"m", 0, true}, "m at line 1 column 0"},
      {"{", {"m", 1, true}, "m at line 1 column 1"},
      {"{\n", {"m", 2, true}, "m at line 2 column 0"},
      {"ab\ncd", {"m", 0, false}, "m at line 1 column 1"},
      {"ab\ncd", {"m", 4, false}, "m at line 2 column 2"},
      {"\n\n\u00e9x", {"m", 4, false}, "m at line 3 column 3"},  // columns count bytes
  };
  for (const Case& c : cases) EXPECT_EQ(fault_text(c.text, c.fault), c.expected) << c.text;
}

TEST(JsonReaderTest, FloatsReadFromAnyNumber) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"5", 5.0},
      {"100", 100.0},
      {"-2147483649", -2147483649.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1E2", 100.0},
      {"2.5e-3", 0.0025},
      {"1e+16", 1e16},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"5e-324", 5e-324},
      {"1e-400", 0.0},  // too small reads as zero
      {"-1e-400", -0.0},
      {"0.0000000000000000000000000000000000000000000000000000000000001e-300", 0.0},
      {"0e99999999999999999999", 0.0},
  };
  for (const Case& c : cases) {
    // No row expects 1.0, so a read that faults before assigning also shows up as a wrong value.
    double read = 1.0;
    EXPECT_EQ(outcome(c.text, [&](JsonReader& r) { read = r.f64(); }), "ok") << c.text;
    // Compared as bits because -0.0 == 0.0 holds for doubles; a lost sign in "-0" or "-1e-400"
    // would otherwise pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
}

// The expected column is the text's length: 5 for "1e400", 400 for the run of nines. "1.8e308"
// lies just above the largest finite double, which the previous test reads successfully.
TEST(JsonReaderTest, FloatsTooLargeFailAtTheirLastCharacter) {
  for (const std::string& text : {std::string("1e400"), std::string("-1e400"), std::string("1.8e308"),
                                  std::string("1e99999999999999999999"), std::string(400, '9')}) {
    EXPECT_EQ(outcome(text, [](JsonReader& r) { r.f64(); }),
              "number out of range at line 1 column " + std::to_string(text.size()));
  }
}

TEST(JsonReaderTest, WrittenFiniteFloatsReadBackBitForBit) {
  // A fixed seed gives the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 rng(20240611);
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    // Random bit patterns cover every exponent; every eighth value is near a plain/exponent edge.
    double value = std::bit_cast<double>(rng());
    // Random bits can form NaN or an infinity, and JSON has no number for either.
    if (!std::isfinite(value)) continue;
    // Shifting by 11 leaves 53 random bits, which a double holds exactly; scaling by 2^-53 puts
    // them in [0, 1). Multiples of 16 then fall below 1e-5 and the other multiples of 8 below
    // 1e16.
    if (i % 8 == 0) value = std::ldexp(static_cast<double>(rng() >> 11), -53) * (i % 16 == 0 ? 1e-5 : 1e16);
    text.clear();
    append_json_float(text, value);
    JsonReader r(text);
    const double read = r.f64();
    // ASSERT rather than EXPECT stops at the first mismatch instead of reporting up to 100000 of
    // them.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

TEST(JsonReaderTest, IntegersReadWithinTheirRangeOnly) {
  struct Case {
    const char* text;
    const char* kind;  // u32, i32 or u64
    const char* expected;
  };
  // A value of the wrong kind is reported at its first character, an integer outside the range at
  // its last: "1.5" gives column 1, "4294967296" column 10. Range comes before kind for a float
  // too large for a double, so "1e400" is out of range, while "1e2" is a type fault that prints
  // the parsed 100.0.
  const Case cases[] = {
      {"0", "u32", "ok 0"},
      {"4294967295", "u32", "ok 4294967295"},
      {"-0", "u32", "ok 0"},
      {"4294967296", "u32", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "u32", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"1.5", "u32", "invalid type: floating point `1.5`, expected u32 at line 1 column 1"},
      {"2.0", "u32", "invalid type: floating point `2.0`, expected u32 at line 1 column 1"},
      {"1e2", "u32", "invalid type: floating point `100.0`, expected u32 at line 1 column 1"},
      {"1e400", "u32", "number out of range at line 1 column 5"},
      {"\"7\"", "u32", "invalid type: string \"7\", expected u32 at line 1 column 1"},
      {"true", "u32", "invalid type: boolean `true`, expected u32 at line 1 column 1"},
      {"null", "u32", "invalid type: null, expected u32 at line 1 column 1"},
      {"[1]", "u32", "invalid type: sequence, expected u32 at line 1 column 1"},
      {"{}", "u32", "invalid type: map, expected u32 at line 1 column 1"},
      {"-2147483648", "i32", "ok -2147483648"},
      {"2147483647", "i32", "ok 2147483647"},
      {"-2147483649", "i32", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {"2147483648", "i32", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {"18446744073709551615", "u64", "ok 18446744073709551615"},
      {"18446744073709551616", "u64",
       "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20"},
      {"-9223372036854775809", "u64",
       "invalid value: integer `-9223372036854775809`, expected u64 at line 1 column 20"},
  };
  for (const Case& c : cases) {
    std::string value;
    const std::string kind = c.kind;
    std::string result = outcome(c.text, [&](JsonReader& r) {
      // The integer type is a template argument fixed at compile time, so the row's kind has to be
      // mapped to it by hand. A new kind needs a branch here, or its value stays empty.
      if (kind == "u32") value = std::to_string(r.integer<std::uint32_t>("u32"));
      if (kind == "i32") value = std::to_string(r.integer<std::int32_t>("i32"));
      if (kind == "u64") value = std::to_string(r.integer<std::uint64_t>("u64"));
    });
    if (result == "ok") result += " " + value;
    EXPECT_EQ(result, c.expected) << c.text;
  }
}

TEST(JsonReaderTest, StringsResolveEveryEscape) {
  struct Case {
    const char* text;
    std::string value;
  };
  // The surrogate pair joins into one code point: 0x10000 + (0x3C << 10) + 0x332 = 0x1F332.
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u6771")", "A\u00e9\u6771"},
      {R"("\ud83c\udf32")", "\U0001F332"},
      {R"("\u0000")", std::string("\0", 1)},
      {"\"raw \xc3\xa9 and \x7f\"", "raw \xc3\xa9 and \x7f"},
  };
  for (const Case& c : cases) {
    std::string read;
    EXPECT_EQ(outcome(c.text, [&](JsonReader& r) { r.string(read, "a string"); }), "ok") << c.text;
    EXPECT_EQ(read, c.value) << c.text;
  }
}

TEST(JsonReaderTest, SkippingChecksSyntaxButNotNumberRanges) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // Skipping accepts -2.5e400 and 18446744073709551616, which typed reads refuse as out of range.
  // Faults on a wrong character point at that character, while EOF faults point at the last byte
  // present, or column 0 for empty text.
  const Case cases[] = {
      {R"({"a":[1,-2.5e400,true,false,null,"\u00e9",{}],"b":{"c":[[]]}})", "ok"},
      {"18446744073709551616", "ok"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,]", "expected value at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\udc00")", "invalid unicode code point at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"}", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.text, [](JsonReader& r) { r.skip_value(); }), c.expected) << c.text;
  }
}

TEST(JsonReaderTest, NestingStopsAtLevel128AlsoWhenSkipped) {
  // 127 levels is the deepest nesting accepted, so the pair tests both sides of the limit.
  for (const int levels : {127, 128}) {
    for (const char open : {'[', '{'}) {
      std::string text;
      for (int i = 0; i < levels; ++i) text += open == '[' ? "[" : "{\"k\":";
      text += "0";
      for (int i = 0; i < levels; ++i) text += open == '[' ? ']' : '}';
      // Bytes one level adds: 1 for `[`, 5 for `{"k":`. The 128th opener follows 127 complete
      // ones, so the fault is at column 128 for lists and 127 * 5 + 1 = 636 for objects.
      const std::size_t opener = open == '[' ? 1 : 5;
      const std::string expected =
          levels == 127 ? "ok"
                        : "recursion limit exceeded at line 1 column " + std::to_string(127 * opener + 1);
      EXPECT_EQ(outcome(text, [](JsonReader& r) { r.skip_value(); }), expected) << open << levels;
    }
  }
}

// The brackets are never closed, so getting the limit fault at column 128 instead of an EOF fault
// shows that depth is checked on the way in, before the rest of the text is read.
TEST(JsonReaderTest, AMegabyteOfOpeningBracketsIsRefusedAtTheLimit) {
  const std::string text(1 << 20, '[');
  EXPECT_EQ(outcome(text, [](JsonReader& r) { r.skip_value(); }),
            "recursion limit exceeded at line 1 column 128");
}

}  // namespace json_reader_test
}  // namespace ormela::world::persistence
