#include "utf8.hpp"

#include <gtest/gtest.h>

namespace ormela {
namespace utf8_test {

struct Case {
  std::string bytes;
  std::optional<Utf8Error> error;
  std::string lossy;
};

TEST(Utf8, ValidationFindsTheMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"plain", std::nullopt, "plain"},
      {"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80", std::nullopt, "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xf4\x8f\xbf\xbf", std::nullopt, "\xf4\x8f\xbf\xbf"},  // U+10FFFF
      {"a\x80z", Utf8Error{1, 1}, "a" + r + "z"},             // lone continuation byte
      {"\xc0\xaf", Utf8Error{0, 1}, r + r},                   // overlong lead
      {"\xe0\x80\x80", Utf8Error{0, 1}, r + r + r},           // overlong three-byte form
      {"\xed\xa0\x80", Utf8Error{0, 1}, r + r + r},           // surrogate
      {"\xf4\x90\x80\x80", Utf8Error{0, 1}, r + r + r + r},   // above U+10FFFF
      {"\xf5", Utf8Error{0, 1}, r},
      {"\xe2\x82x", Utf8Error{0, 2}, r + "x"},
      {"ab\xf0\x9f\x98x", Utf8Error{2, 3}, "ab" + r + "x"},
      {"ab\xc3", Utf8Error{2, std::nullopt}, "ab" + r},
      {"\xf0\x9f\x98", Utf8Error{0, std::nullopt}, r},
      // Long ASCII runs are read a word at a time: faults inside, right after and across a word.
      {"abcdefghijklmnop", std::nullopt, "abcdefghijklmnop"},
      {"abcdefgh\x80", Utf8Error{8, 1}, "abcdefgh" + r},
      {"abcdefghijk\xff" "mnopqrstu", Utf8Error{11, 1}, "abcdefghijk" + r + "mnopqrstu"},
      {"abcdefg\xc3\xa9" "ijklmnopq\xe2\x82", Utf8Error{18, std::nullopt}, "abcdefg\xc3\xa9" "ijklmnopq" + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_utf8(c.bytes), c.error) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Utf8, AsciiCheckSeesAHighByteAtEveryPositionOfEveryLength) {
  // Lengths below, at and across the word sizes the check reads at once, with one byte above 0x7f
  // at each position in turn; the ASCII strings of every length pass.
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, 'a');
    EXPECT_TRUE(is_ascii(ascii)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char high : {'\x80', '\xff'}) {
        std::string bytes = ascii;
        bytes[at] = high;
        EXPECT_FALSE(is_ascii(bytes)) << length << " " << at;
      }
    }
  }
  // Only the bytes viewed count, not those around them.
  const std::string padded = "\xff" "abcdefghij" "\xff";
  EXPECT_TRUE(is_ascii(std::string_view(padded).substr(1, 10)));
  EXPECT_TRUE(is_ascii(std::string_view(padded).substr(1, 3)));
}

TEST(Utf8, ErrorTexts) {
  EXPECT_EQ((Utf8Error{4, 2}).text(), "invalid utf-8 sequence of 2 bytes from index 4");
  EXPECT_EQ((Utf8Error{7, std::nullopt}).text(), "incomplete utf-8 byte sequence from index 7");
}

}  // namespace utf8_test
}  // namespace ormela
