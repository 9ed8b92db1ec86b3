#include "world/persistence/json_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

namespace ormela::world::persistence {
namespace json_writer_test {

// The writing rules as one table: each value, written alone, and its text.
TEST(JsonWriterTest, ValuesAreWrittenByTheSnapshotRules) {
  using Write = std::function<void(JsonWriter&)>;
  const auto f = [](double v) -> Write { return [v](JsonWriter& w) { w.f64(v); }; };
  const auto u = [](std::uint64_t v) -> Write { return [v](JsonWriter& w) { w.unsigned_integer(v); }; };
  const auto i = [](std::int64_t v) -> Write { return [v](JsonWriter& w) { w.signed_integer(v); }; };
  const auto s = [](std::string v) -> Write { return [v](JsonWriter& w) { w.string(v); }; };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Write write;
    std::string text;
  };
  const Case cases[] = {
      // Floats: shortest round-trip digits, plain for powers of ten from -5 to 15.
      {f(0.1), "0.1"},
      {f(1.0), "1.0"},
      {f(12.0), "12.0"},
      {f(100.0), "100.0"},
      {f(12.25), "12.25"},
      {f(0.5), "0.5"},
      {f(0.015), "0.015"},
      {f(-1.5), "-1.5"},
      {f(0.0), "0.0"},
      {f(-0.0), "-0.0"},
      {f(0.00001), "0.00001"},
      {f(0.0000123), "0.0000123"},
      {f(0.000001), "1e-6"},
      {f(0.00000015), "1.5e-7"},
      {f(1e15), "1000000000000000.0"},
      {f(9999999999999998.0), "9999999999999998.0"},
      {f(1234567890123456.7), "1234567890123456.8"},
      {f(1e16), "1e+16"},
      {f(1.5e16), "1.5e+16"},
      {f(2.5e20), "2.5e+20"},
      {f(1e100), "1e+100"},
      {f(-2.5e-100), "-2.5e-100"},
      {f(5e-324), "5e-324"},
      {f(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
      {f(std::numeric_limits<double>::min()), "2.2250738585072014e-308"},
      {f(1.0000000000000002), "1.0000000000000002"},
      {f(static_cast<double>(0.1f)), "0.10000000149011612"},
      // Floats that are not finite.
      {f(std::numeric_limits<double>::quiet_NaN()), "null"},
      {f(inf), "null"},
      {f(-inf), "null"},
      // Integers at their limits.
      {u(0), "0"},
      {u(std::numeric_limits<std::uint32_t>::max()), "4294967295"},
      {u(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {i(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {i(std::numeric_limits<std::int32_t>::max()), "2147483647"},
      {i(-1), "-1"},
      // Strings: only quotes, backslashes and control characters are escaped.
      {s("plain"), R"("plain")"},
      {s(""), R"("")"},
      {s("a\"b"), R"("a\"b")"},
      {s("a\\b"), R"("a\\b")"},
      {s("\b\t\n\f\r"), R"("\b\t\n\f\r")"},
      {s(std::string("\0", 1)), R"("\u0000")"},
      {s("\x01"), R"("\u0001")"},
      {s("\x0b"), R"("\u000b")"},
      {s("\x1b[31m"), R"("\u001b[31m")"},
      {s("\x1f"), R"("\u001f")"},
      {s("a/b\x7f"), "\"a/b\x7f\""},
      {s("Zoë 東京 🌲"), "\"Zoë 東京 🌲\""},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    c.write(w);
    EXPECT_EQ(w.text(), c.text);
    EXPECT_EQ(w.wrote_non_finite(), c.text == "null") << c.text;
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

// The writer grows past its room however the text comes (long strings escaped at every byte,
// numbers, raw text), and once its text is taken it starts again empty.
TEST(JsonWriterTest, GrowsPastItsRoomAndStartsAgainOnceTaken) {
  const std::string quotes(300, '"');
  std::string escaped = "\"";
  for (std::size_t i = 0; i < quotes.size(); ++i) escaped += "\\\"";
  escaped += "\"";
  std::string expected;
  JsonWriter w(1);
  for (int round = 0; round < 20; ++round) {
    w.string(quotes);
    w.raw(',');
    w.f64(-2.5e-100);
    w.raw(std::string_view("[true]"));
    w.signed_integer(std::numeric_limits<std::int64_t>::min());
    w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
    expected += escaped + ",-2.5e-100[true]-922337203685477580818446744073709551615";
  }
  EXPECT_EQ(w.take(), expected);
  EXPECT_TRUE(w.text().empty());
  w.key("a");
  w.null();
  EXPECT_EQ(w.text(), R"("a":null)");
  EXPECT_EQ(w.take(), R"("a":null)");
}

// Given a room, the writer writes its text there over whatever the room held and touches nothing
// past the text; a text that outgrows the room goes on, whole, in a buffer of the writer's own,
// and nothing past the room's end is ever written.
TEST(JsonWriterTest, WritesInTheRoomGivenUntilTheTextOutgrowsIt) {
  constexpr std::size_t kGuard = 64;
  constexpr char kEarlier = '#';
  const std::string record = R"({"a":[true,null],"b":"x\"y"},)";
  struct Case {
    const char* name;
    std::size_t room;
    int records;
    bool in_room;
  };
  const Case cases[] = {
      {"room to spare", 256, 3, true},
      {"outgrown by the third record", 2 * record.size() + 8, 3, false},
      {"outgrown many times over", 8, 200, false},
      {"no room at all", 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string memory(c.room + kGuard, kEarlier);
    JsonWriter w(std::span<char>(memory.data(), c.room));
    std::string expected;
    for (int r = 0; r < c.records; ++r) {
      w.raw('{');
      w.key("a");
      w.raw('[');
      w.boolean(true);
      w.raw(',');
      w.null();
      w.raw(']');
      w.raw(',');
      w.key("b");
      w.string("x\"y");
      w.raw("},");
      expected += record;
    }
    EXPECT_EQ(w.text(), expected);
    EXPECT_EQ(w.in_room(), c.in_room);
    if (c.in_room) {
      EXPECT_EQ(w.text().data(), memory.data());
      EXPECT_EQ(memory.substr(expected.size()), std::string(memory.size() - expected.size(), kEarlier));
    } else {
      EXPECT_EQ(memory.substr(c.room), std::string(kGuard, kEarlier));
    }
    EXPECT_EQ(w.take(), expected);
    EXPECT_TRUE(w.text().empty());
  }
}

}  // namespace json_writer_test
}  // namespace ormela::world::persistence
