/*
 * Tests how MsgpackReader walks over raw bytes: naming a value it finds, peeking, skipping,
 * limiting nesting, accepting an injected byte and reading runs of booleans. Inputs are put
 * together from the small builders in ormela::test, often cut short or malformed on purpose. Most
 * tests go through run(), which turns either a result or a decode failure into one string, so good
 * and bad input can share a table; the test of boolean runs uses the reader directly.
 */
#include "msgpack_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "msgpack_frames.hpp"

namespace ormela {
namespace msgpack_reader_test {

using namespace ormela::test;

// Runs `step` on a reader over `bytes`; returns what it gave or the error text.
std::string run(const std::string& bytes, const std::function<std::string(MsgpackReader&)>& step) {
  // A DecodeFailure at any point in `step` discards what it had gathered and leaves only the error
  // text, prefixed with "error: ".
  try {
    MsgpackReader r(bytes);
    return step(r);
  } catch (const DecodeFailure& f) {
    return "error: " + f.error().text();
  }
}

// Takes one value's head and describes it. Both calls can consume input, and a failure in either
// surfaces through run().
std::string found(MsgpackReader& r) { return r.found_text(r.read_head()); }

TEST(MsgpackReader, FoundTexts) {
  // Containers and extensions are described without their contents: arr(3) has no elements behind
  // it, and d6 01 has a type byte but no payload. A lone d6, or a bin marker without its length
  // byte, fails. Floats print the exact double, so the float32 nearest 0.1 shows as
  // 0.10000000149011612, and a whole number keeps its ".0".
  const std::pair<std::string, std::string> cases[] = {
      {nil(), "unit value"},
      {raw({0xc2}), "boolean `false`"},
      {raw({0x07}), "integer `7`"},
      {raw({0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), "integer `18446744073709551615`"},
      {raw({0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}), "integer `-9223372036854775808`"},
      {raw({0xe0}), "integer `-32`"},
      {raw({0xca, 0x3d, 0xcc, 0xcc, 0xcd}), "floating point `0.10000000149011612`"},
      {raw({0xcb, 0x43, 0x41, 0xc3, 0x79, 0x37, 0xe0, 0x80, 0x00}), "floating point `10000000000000000.0`"},
      {str("a\"\n"), "string \"a\\\"\\n\""},
      {str("\xff"), "error: string found to be invalid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
      {bin("\xff"), "byte array"},
      {bin("\xff").substr(0, 1), "error: IO error while reading data: failed to fill whole buffer"},
      {arr(3), "sequence"},
      {map(2), "map"},
      {raw({0xd6, 0x01}), "newtype struct"},
      {raw({0xd6}), "error: IO error while reading data: failed to fill whole buffer"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(run(bytes, found), text) << text;
}

// Peeking twice gives the same marker, and the next read_head uses that marker instead of taking
// another. Input 05 06 therefore gives 5, 5, 5 and then 6.
TEST(MsgpackReader, PeekConsumesOneMarkerOnce) {
  EXPECT_EQ(run(raw({0x05, 0x06}),
                [](MsgpackReader& r) {
                  const int a = r.peek_marker();
                  const int b = r.peek_marker();
                  // The locals fix the order of the reads; the operands of + in the return may be
                  // evaluated in any order.
                  const auto h = r.read_head();
                  return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(h.uint) +
                         " " + std::to_string(r.peek_marker());
                }),
            "5 5 5 6");
  EXPECT_EQ(run("", [](MsgpackReader& r) { return std::to_string(r.peek_marker()); }),
            "error: IO error while reading marker: failed to fill whole buffer");
}

// Each good input ends in 2a, so reading 42 after the skip proves that it stopped exactly at the
// end of the value.
TEST(MsgpackReader, SkipsWholeValues) {
  const auto skip_then_next = [](MsgpackReader& r) {
    r.skip_value();
    return std::to_string(r.read_head().uint);
  };
  // Skipping does not check UTF-8, so "\xff" passes here though FoundTexts rejects it. An array
  // that claims 4294967295 elements but holds one fails at the missing second marker, and 2000
  // nested arrays reach the depth limit before their bytes run out.
  const std::pair<std::string, std::string> cases[] = {
      {cat(arr(2), map(1), str("k"), arr(1), bin("xy"), raw({0xcb, 0, 0, 0, 0, 0, 0, 0, 0}), raw({0x2a})), "42"},
      {cat(raw({0xc7, 0x02, 0x05, 0xaa, 0xbb}), raw({0x2a})), "42"},
      {cat(raw({0xdc, 0x00, 0x02}), str("\xff"), raw({0xd1, 0x00, 0x01}), raw({0x2a})), "42"},
      {cat(raw({0xdd, 0xff, 0xff, 0xff, 0xff}), nil()),
       "error: IO error while reading marker: failed to fill whole buffer"},
      {cat(arr(1), raw({0xc1})), "error: wrong msgpack marker Reserved"},
      {std::string(2000, static_cast<char>(0x91)), "error: depth limit exceeded"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(run(bytes, skip_then_next), text) << text;
}

TEST(MsgpackReader, BudgetAllowsLevelsDownToOne) {
  // 1023 levels can be entered from a budget of 1024; the next one fails.
  EXPECT_EQ(run("",
                [](MsgpackReader& r) {
                  for (int i = 0; i < MsgpackReader::kNestingBudget - 1; ++i) r.enter();
                  // With 1023 levels entered, leaving one gives it back, so the first enter()
                  // below succeeds and the second throws. "entered" is returned only if the limit
                  // is not enforced.
                  r.leave();
                  r.enter();
                  r.enter();
                  return std::string("entered");
                }),
            "error: depth limit exceeded");
}

TEST(MsgpackReader, InjectedByteReadsAsUnsignedInteger) {
  EXPECT_EQ(run(raw({0x07}),
                [](MsgpackReader& r) {
                  // The injected byte is read ahead of the input as if it were a uint8 value: its
                  // marker peeks as 204 (cc), its value is 200, and the 07 of the frame is still
                  // there afterwards.
                  r.inject_byte(200);
                  const int marker = r.peek_marker();
                  const auto injected = r.read_head();
                  const auto next = r.read_head();
                  return std::to_string(marker) + " " + std::to_string(injected.uint) + " " +
                         std::to_string(next.uint);
                }),
            "204 200 7");
}

TEST(MsgpackReader, BoolRunsStopAtTheFirstOtherValueOrTheLimit) {
  // Runs of every length up to 40 booleans, with values that vary from byte to byte, cut by another
  // value at every place or by the limit: the run read must be exactly the booleans before the cut,
  // each true one reported once, and the next read must find the value after them.
  constexpr std::uint32_t kLongest = 40;
  for (std::uint32_t length = 0; length <= kLongest; ++length) {
    std::string frame;
    std::vector<std::uint32_t> trues;
    for (std::uint32_t i = 0; i < length; ++i) {
      // The i / 3 term shifts the pattern every three places, so it does not simply repeat in
      // threes: the first true values are at 0, 4, 8 and 9.
      const bool value = (i * 5 + i / 3) % 3 == 0;
      frame.push_back(static_cast<char>(value ? 0xc3 : 0xc2));
      if (value) trues.push_back(i);
    }
    {
      SCOPED_TRACE("length " + std::to_string(length) + " to the end of the frame");
      MsgpackReader r(frame);
      std::uint32_t true_count = 0;
      // The limit is 8 more than the frame holds, so only the end of the input stops the run; that
      // is a normal stop, not an error.
      EXPECT_EQ(r.read_bool_run(length + 8, [&](std::uint32_t) { ++true_count; }), length);
      EXPECT_EQ(true_count, trues.size());
      EXPECT_EQ(r.remaining(), 0u);
    }
    // c0 and c1 sit directly below the boolean markers c2 and c3, so an inexact range test would
    // show. c1 is a reserved marker, but the run stops before it without failing.
    for (const std::uint8_t after : {std::uint8_t{0x05}, std::uint8_t{0xc0}, std::uint8_t{0xa1}, std::uint8_t{0xc1}}) {
      // These limits end the run exactly at the other value, allow one more than there are
      // booleans, or cut inside the run.
      for (const std::uint32_t limit : {length, length + 1, length / 2}) {
        SCOPED_TRACE("length " + std::to_string(length) + ", then " + std::to_string(after) + ", limit " +
                     std::to_string(limit));
        // The nine extra bytes make sure that the value or the limit ends the run, not the end of
        // the input.
        const std::string bytes = frame + static_cast<char>(after) + std::string(9, '\x00');
        MsgpackReader r(bytes);
        std::vector<std::uint32_t> seen;
        const std::uint32_t read = r.read_bool_run(limit, [&](std::uint32_t k) { seen.push_back(k); });
        // For length 10 and limit 5, five booleans are read, the true ones reported are 0 and 4,
        // and 15 of the 20 bytes remain.
        const std::uint32_t expected = std::min(limit, length);
        EXPECT_EQ(read, expected);
        std::vector<std::uint32_t> expected_trues;
        for (const std::uint32_t t : trues) {
          if (t < expected) expected_trues.push_back(t);
        }
        EXPECT_EQ(seen, expected_trues);
        EXPECT_EQ(r.remaining(), bytes.size() - expected);
        // If the limit cut the run, the next marker is the first unread boolean, otherwise
        // `after`. The cast matters where char is signed, since c2 and c3 would then be negative.
        EXPECT_EQ(r.peek_marker(), expected < length ? static_cast<std::uint8_t>(frame[expected]) : after);
      }
    }
  }
}

}  // namespace msgpack_reader_test
}  // namespace ormela
