#include "msgpack_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "test_bytes.hpp"

namespace ormela {
namespace msgpack_writer_test {

using testing::norm;
using testing::to_hex;

std::string hex_of(const std::function<void(MsgpackWriter&)>& fill) {
  MsgpackWriter w;
  fill(w);
  return to_hex(w.bytes());
}

TEST(MsgpackWriter, UnsignedIntegersTakeTheShortestForm) {
  struct Case {
    std::uint64_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "cc 80"},
      {200, "cc c8"},
      {255, "cc ff"},
      {256, "cd 01 00"},
      {65535, "cd ff ff"},
      {65536, "ce 00 01 00 00"},
      {4294967295ull, "ce ff ff ff ff"},
      {4294967296ull, "cf 00 00 00 01 00 00 00 00"},
      {std::numeric_limits<std::uint64_t>::max(), "cf ff ff ff ff ff ff ff ff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_uint(c.value); }), norm(c.bytes)) << c.value;
  }
}

TEST(MsgpackWriter, SignedIntegersTakeTheShortestForm) {
  struct Case {
    std::int64_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "00"},
      {3, "03"},
      {127, "7f"},
      {128, "cc 80"},  // non-negative values use the unsigned forms
      {200, "cc c8"},
      {256, "cd 01 00"},
      {65536, "ce 00 01 00 00"},
      {std::numeric_limits<std::int32_t>::max(), "ce 7f ff ff ff"},
      {-1, "ff"},
      {-32, "e0"},
      {-33, "d0 df"},
      {-40, "d0 d8"},
      {-128, "d0 80"},
      {-129, "d1 ff 7f"},
      {-32768, "d1 80 00"},
      {-32769, "d2 ff ff 7f ff"},
      {std::numeric_limits<std::int32_t>::min(), "d2 80 00 00 00"},
      {std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1, "d3 ff ff ff ff 7f ff ff ff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_int(c.value); }), norm(c.bytes)) << c.value;
  }
}

TEST(MsgpackWriter, FloatsAreAlwaysSixtyFourBit) {
  struct Case {
    double value;
    const char* bytes;
  };
  const Case cases[] = {
      {1.0, "cb 3f f0 00 00 00 00 00 00"},
      {0.0, "cb 00 00 00 00 00 00 00 00"},
      {-0.0, "cb 80 00 00 00 00 00 00 00"},
      {50.0, "cb 40 49 00 00 00 00 00 00"},
      {0.5, "cb 3f e0 00 00 00 00 00 00"},
      {std::numeric_limits<double>::infinity(), "cb 7f f0 00 00 00 00 00 00"},
      {-std::numeric_limits<double>::infinity(), "cb ff f0 00 00 00 00 00 00"},
      {std::numeric_limits<double>::quiet_NaN(), "cb 7f f8 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_f64(c.value); }), norm(c.bytes)) << c.value;
  }
}

TEST(MsgpackWriter, NilAndBooleans) {
  EXPECT_EQ(hex_of([](MsgpackWriter& w) {
              w.write_nil();
              w.write_bool(false);
              w.write_bool(true);
            }),
            "c0 c2 c3");
}

TEST(MsgpackWriter, ARunOfNilsIsThatManyNils) {
  for (const std::size_t n : {0, 1, 5, 40, 5000}) {
    MsgpackWriter run;
    run.write_uint(1);
    run.write_nils(n);
    run.write_uint(2);
    MsgpackWriter one_by_one;
    one_by_one.write_uint(1);
    for (std::size_t i = 0; i < n; ++i) one_by_one.write_nil();
    one_by_one.write_uint(2);
    EXPECT_EQ(to_hex(run.bytes()), to_hex(one_by_one.bytes())) << n;
  }
  MsgpackWriter limited(4);
  limited.write_nils(3);
  EXPECT_THROW(limited.write_nils(2), std::length_error);
}

// Header bytes for a string of n bytes (the body is checked separately below).
TEST(MsgpackWriter, StringHeadersAtEveryBoundary) {
  struct Case {
    std::size_t length;
    const char* header;
  };
  const Case cases[] = {
      {0, "a0"},           {1, "a1"},          {31, "bf"},
      {32, "d9 20"},       {255, "d9 ff"},     {256, "da 01 00"},
      {65535, "da ff ff"}, {65536, "db 00 01 00 00"},
  };
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    MsgpackWriter w;
    w.write_str(text);
    const auto header = testing::hex(c.header);
    ASSERT_EQ(w.bytes().size(), header.size() + c.length) << c.length;
    EXPECT_EQ(to_hex({w.bytes().begin(), w.bytes().begin() + static_cast<long>(header.size())}),
              to_hex(header))
        << c.length;
    EXPECT_TRUE(std::equal(text.begin(), text.end(), w.bytes().begin() + static_cast<long>(header.size())));
  }
}

// Short strings are copied in fixed-size pieces that overlap; every length up to past the largest
// piece pair must come out as exactly its bytes, in place, from a source with nothing readable past
// its end (an exact-size allocation, so a sanitizer build sees any read beyond it).
TEST(MsgpackWriter, EveryShortLengthIsCopiedExactly) {
  for (std::size_t lead = 0; lead < 3; ++lead) {
    for (std::size_t n = 0; n <= 40; ++n) {
      const std::unique_ptr<char[]> text(new char[n == 0 ? 1 : n]);
      for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i);
      MsgpackWriter w;
      for (std::size_t i = 0; i < lead; ++i) w.write_nil();  // shifts the body's place in the buffer
      w.write_str(std::string_view(text.get(), n));
      w.write_uint(0x7f);  // the byte right after the body

      std::vector<std::uint8_t> expected(lead, 0xc0);
      if (n <= 31) {
        expected.push_back(static_cast<std::uint8_t>(0xa0 | n));
      } else {
        expected.insert(expected.end(), {0xd9, static_cast<std::uint8_t>(n)});
      }
      for (std::size_t i = 0; i < n; ++i) expected.push_back(static_cast<std::uint8_t>('A' + i));
      expected.push_back(0x7f);
      EXPECT_TRUE(std::equal(w.bytes().begin(), w.bytes().end(), expected.begin(), expected.end()))
          << "length " << n << ", lead " << lead << ": " << to_hex(w.bytes());
    }
  }
}

TEST(MsgpackWriter, StringBodyIsTheUtf8BytesUnchanged) {
  EXPECT_EQ(hex_of([](MsgpackWriter& w) { w.write_str("M\xc3\xa9rose"); }),
            norm("a7 4d c3 a9 72 6f 73 65"));
}

TEST(MsgpackWriter, ArrayAndMapHeadersAtEveryBoundary) {
  struct Case {
    std::size_t count;
    const char* array_header;
    const char* map_header;
  };
  const Case cases[] = {
      {0, "90", "80"},
      {1, "91", "81"},
      {15, "9f", "8f"},
      {16, "dc 00 10", "de 00 10"},
      {46, "dc 00 2e", "de 00 2e"},
      {65535, "dc ff ff", "de ff ff"},
      {65536, "dd 00 01 00 00", "df 00 01 00 00"},
      {4294967295ull, "dd ff ff ff ff", "df ff ff ff ff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_array_header(c.count); }),
              norm(c.array_header))
        << c.count;
    EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_map_header(c.count); }), norm(c.map_header))
        << c.count;
  }
}

TEST(MsgpackWriter, CountsBeyondThirtyTwoBitsAreRefused) {
  if constexpr (sizeof(std::size_t) > sizeof(std::uint32_t)) {
    MsgpackWriter w;
    EXPECT_THROW(w.write_array_header(std::size_t{1} << 32), std::length_error);
    EXPECT_THROW(w.write_map_header(std::size_t{1} << 32), std::length_error);
  }
}

TEST(MsgpackWriter, BinHeaders) {
  const std::uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(hex_of([&](MsgpackWriter& w) { w.write_bin(data); }), norm("c4 03 01 02 03"));
  const std::vector<std::uint8_t> big(256, 0);
  MsgpackWriter w;
  w.write_bin(big);
  EXPECT_EQ(to_hex({w.bytes().begin(), w.bytes().begin() + 3}), "c5 01 00");
  EXPECT_EQ(w.size(), 3u + 256u);
}

TEST(MsgpackWriter, ByteLimitStopsAWriteThatWouldPassIt) {
  MsgpackWriter w(3);
  w.write_uint(1);
  w.write_uint(2);
  EXPECT_THROW(w.write_uint(300), std::length_error);  // needs 3 more bytes, only 1 left
  w.write_uint(3);                                     // a single byte still fits
  EXPECT_EQ(to_hex(w.bytes()), "01 02 03");
  EXPECT_THROW(w.write_nil(), std::length_error);
}

}  // namespace msgpack_writer_test
}  // namespace ormela

namespace ormela {
namespace msgpack_writer_test {

TEST(MsgpackWriter, TakeHandsOverExactlyTheWrittenBytes) {
  MsgpackWriter w;
  for (int i = 0; i < 1000; ++i) w.write_uint(static_cast<std::uint64_t>(i));  // grows many times
  const std::vector<std::uint8_t> out = w.take();
  // 128 single bytes, 128 two-byte (cc) values, 744 three-byte (cd) values.
  EXPECT_EQ(out.size(), 128u + 128u * 2 + 744u * 3);
  EXPECT_EQ(testing::to_hex({out.end() - 3, out.end()}), "cd 03 e7");
  EXPECT_EQ(w.size(), 0u);
  w.write_nil();
  EXPECT_EQ(testing::to_hex(w.take()), "c0");
}

}  // namespace msgpack_writer_test
}  // namespace ormela

namespace ormela {
namespace msgpack_writer_test {

// A long message written into each kind of starting buffer (none, a small used one, a large used
// one) comes out as exactly its bytes: what the buffers held before never shows, and the writes
// that cross the room made ready at a time or the allocation's end lose nothing.
TEST(MsgpackWriter, StartingBufferNeverShowsInTheBytes) {
  std::vector<std::uint8_t> expected;
  const auto append_str = [&expected](std::size_t n) {
    if (n <= 31) {
      expected.push_back(static_cast<std::uint8_t>(0xa0 | n));
    } else if (n <= 255) {
      expected.insert(expected.end(), {0xd9, static_cast<std::uint8_t>(n)});
    } else {
      expected.insert(expected.end(), {0xda, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    }
    for (std::size_t i = 0; i < n; ++i) expected.push_back(static_cast<std::uint8_t>('a' + i % 26));
    const std::size_t number = 0x100 + n;  // the value written after it, as a uint16
    expected.insert(expected.end(), {0xcd, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)});
  };
  const auto write_all = [](MsgpackWriter& w) {
    for (std::size_t round = 0; round < 3; ++round) {
      for (std::size_t n = 0; n < 300; n += 7) {
        std::string s(n, ' ');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
        w.write_str(s);
        w.write_uint(0x100 + n);
      }
    }
  };
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t n = 0; n < 300; n += 7) append_str(n);
  }

  struct Case {
    const char* name;
    std::size_t used;      // bytes the buffer held before
    std::size_t capacity;  // room it was allocated
  };
  for (const Case& c : {Case{"fresh", 0, 0}, Case{"small", 10, 16}, Case{"large", 5000, 100000}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> room;
    room.reserve(c.capacity);
    room.assign(c.used, 0xee);
    MsgpackWriter w(std::move(room));
    write_all(w);
    EXPECT_EQ(w.size(), expected.size());
    EXPECT_TRUE(std::equal(w.bytes().begin(), w.bytes().end(), expected.begin(), expected.end()));
    EXPECT_EQ(w.take(), expected);
  }
}

TEST(MsgpackWriter, AWriterMovedFromIsEmptyAndWritesAgain) {
  MsgpackWriter from;
  from.write_str("moved");
  MsgpackWriter to(std::move(from));
  EXPECT_EQ(to_hex(to.bytes()), "a5 6d 6f 76 65 64");
  EXPECT_EQ(from.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from writer is empty
  from.write_nil();
  EXPECT_EQ(to_hex(from.take()), "c0");
  MsgpackWriter assigned;
  assigned.write_uint(7);
  assigned = std::move(to);
  EXPECT_EQ(to_hex(assigned.take()), "a5 6d 6f 76 65 64");
}

TEST(MsgpackWriter, ARunOfFormsIsTheirBytesOneAfterAnother) {
  // Forms of 1 to 5 bytes in 5-byte slots: every slot copy but the last few spills into the room
  // of the next form, which must overwrite it; the run ends exactly where its forms do.
  EncodedForms<4, 5> forms;
  const std::vector<std::vector<std::uint8_t>> form_bytes = {{0xa1}, {0x11, 0x12}, {0x21, 0x22, 0x23, 0x24, 0x25}, {}};
  for (std::size_t k = 0; k < form_bytes.size(); ++k) {
    forms.size[k] = static_cast<std::uint8_t>(form_bytes[k].size());
    std::fill(forms.bytes[k].begin(), forms.bytes[k].end(), 0xee);  // slack that must never show
    std::copy(form_bytes[k].begin(), form_bytes[k].end(), forms.bytes[k].begin());
  }
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keys;
    std::size_t used;  // bytes the writer's buffer held before
  };
  std::vector<std::uint8_t> long_run;
  for (std::size_t i = 0; i < 5000; ++i) long_run.push_back(static_cast<std::uint8_t>((i * 7 + i / 3) % 4));
  const Case cases[] = {
      {"empty", {}, 0},
      {"only an empty form", {3, 3}, 0},
      {"one short form", {0}, 0},
      {"longest form last", {1, 0, 2}, 0},
      {"shortest forms last", {2, 2, 0, 1, 0, 0}, 16},
      {"grows many times", long_run, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> expected = {0x07};
    for (std::uint8_t k : c.keys) expected.insert(expected.end(), form_bytes[k].begin(), form_bytes[k].end());
    expected.push_back(0x08);
    std::vector<std::uint8_t> room(c.used, 0xee);
    MsgpackWriter w(std::move(room));
    w.write_uint(7);
    w.write_forms(forms, std::span<const std::uint8_t>(c.keys));
    w.write_uint(8);
    EXPECT_EQ(w.take(), expected);
  }
}

TEST(MsgpackWriter, ARunOfFormsKeepsTheByteLimit) {
  EncodedForms<1, 4> forms;
  forms.size[0] = 2;
  const std::vector<std::uint8_t> keys(3, 0);
  MsgpackWriter fits(7);  // the header byte and six bytes of forms: exactly the limit
  fits.write_uint(1);
  fits.write_forms(forms, std::span<const std::uint8_t>(keys));
  EXPECT_EQ(fits.size(), 7u);
  MsgpackWriter over(6);
  over.write_uint(1);
  EXPECT_THROW(over.write_forms(forms, std::span<const std::uint8_t>(keys)), std::length_error);
  EXPECT_EQ(over.size(), 1u);
}

// The bytes of `fill` between two markers (7 and 8), written into a buffer that held `used` old
// bytes.
std::vector<std::uint8_t> framed(std::size_t used, const std::function<void(MsgpackWriter&)>& fill) {
  MsgpackWriter w(std::vector<std::uint8_t>(used, 0xee));
  w.write_uint(7);
  fill(w);
  w.write_uint(8);
  return w.take();
}

// The pairs as one run, and written one at a time: a two-element array header and each number's
// own form.
template <class Int>
std::vector<std::uint8_t> pairs_as_run(const std::vector<std::pair<Int, Int>>& pairs, std::size_t used) {
  return framed(used, [&](MsgpackWriter& w) { w.write_int_pairs(std::span<const std::pair<Int, Int>>(pairs)); });
}
template <class Int>
std::vector<std::uint8_t> pairs_one_by_one(const std::vector<std::pair<Int, Int>>& pairs, std::size_t used) {
  return framed(used, [&](MsgpackWriter& w) {
    for (const auto& [a, b] : pairs) {
      w.write_array_header(2);
      w.write_int(static_cast<std::int64_t>(a));
      w.write_int(static_cast<std::int64_t>(b));
    }
  });
}

TEST(MsgpackWriter, ARunOfPairsIsEachPairWrittenInTurn) {
  using P = std::pair<std::int32_t, std::int32_t>;
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::vector<P> pairs;
    std::size_t used;  // bytes the writer's buffer held before
  };
  std::vector<P> long_path;  // small cells with a large one now and then, growing the buffer
  for (std::int32_t i = 0; i < 5000; ++i) long_path.push_back(i % 97 == 0 ? P{i, -i} : P{i % 128, (i * 7) % 128});
  const Case cases[] = {
      {"empty", {}, 0},
      {"the edges of the short form", {{0, 0}, {127, 127}, {0, 127}}, 0},
      {"one number just past it", {{1, 2}, {128, 3}, {4, 5}}, 0},
      {"the other number past it", {{1, 2}, {3, 128}, {4, 5}}, 0},
      {"negative numbers", {{-1, 5}, {6, -32}, {-33, -129}}, 0},
      {"the widest numbers", {{kMin, kMax}, {kMax, kMin}, {2, 3}}, 0},
      {"over old bytes, growing many times", long_path, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairs_as_run(c.pairs, c.used), pairs_one_by_one(c.pairs, c.used));
  }
  // Unsigned pairs take the same forms, the largest as a uint 32.
  using U = std::pair<std::uint32_t, std::uint32_t>;
  const std::vector<U> unsigned_pairs = {{0, 127}, {128, 255}, {std::numeric_limits<std::uint32_t>::max(), 1}, {3, 4}};
  EXPECT_EQ(pairs_as_run(unsigned_pairs, 0), pairs_one_by_one(unsigned_pairs, 0));
  EXPECT_EQ(to_hex(pairs_as_run(std::vector<P>{{3, 4}, {-1, 200}}, 0)), "07 92 03 04 92 ff cc c8 08");
}

TEST(MsgpackWriter, ARunOfPairsKeepsTheByteLimit) {
  using P = std::pair<std::int32_t, std::int32_t>;
  const std::vector<P> pairs = {{1, 2}, {3, 4}};
  MsgpackWriter fits(7);  // the header byte and two pairs of three bytes: exactly the limit
  fits.write_uint(1);
  fits.write_int_pairs(std::span<const P>(pairs));
  EXPECT_EQ(fits.size(), 7u);
  MsgpackWriter over(6);
  over.write_uint(1);
  EXPECT_THROW(over.write_int_pairs(std::span<const P>(pairs)), std::length_error);
}

}  // namespace msgpack_writer_test
}  // namespace ormela
