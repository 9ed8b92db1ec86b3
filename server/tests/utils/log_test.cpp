#include "utils/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ormela::utils {
namespace log_test {

TEST(Log, ClientTextIsEscapedAndCutAfter256Bytes) {
  struct Case {
    std::string input;
    std::string safe;
  };
  const std::string a256(256, 'a');
  const std::string e3 = "\xe2\x82\xac";  // a three-byte character
  const Case cases[] = {
      {"ann", "ann"},
      {"evil\n[net] forged", "evil\\n[net] forged"},
      {a256, a256},
      {a256 + "bcd", a256 + "...(+3 bytes)"},
      // A character that does not fit whole is left out whole.
      {std::string(255, 'a') + e3, std::string(255, 'a') + "...(+3 bytes)"},
      // The cut counts the client's bytes, before escaping.
      {std::string(300, '\n'), [] {
         std::string out;
         for (int i = 0; i < 256; ++i) out += "\\n";
         return out + "...(+44 bytes)";
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(log_safe(c.input), c.safe) << c.input.size();
  EXPECT_EQ(log_cut(std::string(1000, 'z')), std::string(256, 'z') + "...(+744 bytes)");
  EXPECT_EQ(log_cut("short"), "short");
}

}  // namespace log_test
}  // namespace ormela::utils
