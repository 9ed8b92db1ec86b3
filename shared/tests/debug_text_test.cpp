/*
 * Checks how debug_quoted renders a string: quotes, backslashes, line breaks, tabs and NUL get
 * short escapes, the other control characters tested become a hexadecimal code in braces, and
 * printable text, accents included, passes through unchanged.
 */
#include "debug_text.hpp"

#include <gtest/gtest.h>

namespace ormela {
namespace debug_text_test {

struct Case {
  std::string input;
  std::string quoted;
};

TEST(DebugText, QuotesAndEscapes) {
  const Case cases[] = {
      {"ann", "\"ann\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x1b[31m", "\"\\u{1b}[31m\""},
      {"\x7f", "\"\\u{7f}\""},
      {"\xc2\x85", "\"\\u{85}\""},       // C1 next-line control
      {"Zo\xc3\xab", "\"Zo\xc3\xab\""},  // printable accents stay as they are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_quoted(c.input), c.quoted) << c.input;
  }
}

}  // namespace debug_text_test
}  // namespace ormela
