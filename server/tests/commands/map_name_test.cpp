#include "commands/map_name.hpp"

#include <gtest/gtest.h>

namespace ormela::server::commands {
namespace map_name_test {

TEST(CleanMapName, RulesInOrder) {
  const struct {
    const char* requested;
    const char* cleaned;
  } cases[] = {
      {"  Green   Isle  ", "Green Isle"},
      {"Three\tWords\nHere", "ThreeWordsHere"},  // tab and line feed are controls, gone before the split
      {"     ", ""},
      {"\x01\x7f", ""},
      {"a\u00a0\u3000b", "a b"},          // Unicode white space collapses too
      {"x\u0085y", "xy"},                 // U+0085 is a control character
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz0123"},
      {"abcdefghijklmnopqrstuvwxyz012 456", "abcdefghijklmnopqrstuvwxyz012 "},  // the cut may end in a space
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},  // 30 chars, 60 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(clean_map_name(c.requested), c.cleaned) << c.requested;
}

}  // namespace map_name_test
}  // namespace ormela::server::commands
