/*
 * Checks how entity ids are made from random bytes and how they are shortened. One test looks only
 * at the form and distinctness of many ids, while another rebuilds an id by hand from a second
 * generator with the same seed. The shortening tests differ in their rule: one cuts at the first
 * hyphen, the other counts characters.
 */
#include "utils/ids.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace ormela::utils {
namespace ids_test {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(EntityIdTest, IdsHaveTheGroupedHexForm) {
  ChaChaRng rng = ChaChaRng::from_os_entropy();
  std::set<std::string> seen;
  for (int n = 0; n < 1000; ++n) {
    const std::string id = random_entity_id(rng);
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
      // Groups of 8, 4, 4, 4 and 12 digits put hyphens at these indexes: 32 digits and 4 hyphens
      // make 36.
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        ASSERT_EQ(id[i], '-') << id;
      } else {
        ASSERT_TRUE(is_lower_hex(id[i])) << id;
      }
    }
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(EntityIdTest, IdIsTheNextSixteenBytesInOrder) {
  std::array<std::uint8_t, 32> seed{};
  ChaChaRng a(seed), b(seed);
  std::array<std::uint8_t, 16> bytes{};
  b.fill_bytes(bytes);
  std::string expected;
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte, so a hyphen before byte 4 lands at text index 8.
    if (i == 4 || i == 6 || i == 8 || i == 10) expected += '-';
    expected += kHex[bytes[i] >> 4];
    expected += kHex[bytes[i] & 15];
  }
  EXPECT_EQ(random_entity_id(a), expected);
  // Equal next words show that making the id consumed as much of the stream as filling sixteen
  // bytes.
  EXPECT_EQ(a.next_u32(), b.next_u32());
}

TEST(EntityIdTest, ShortSuffixIsTheTextBeforeTheFirstHyphen) {
  struct Case {
    const char* id;
    const char* expected;
  };
  for (const Case c : {Case{"3f9a0c12-aaaa-bbbb-cccc-dddddddddddd", "3f9a0c12"}, Case{"ann", "ann"},
                       Case{"-x", ""}, Case{"a-b-c", "a"}, Case{"", ""}}) {
    EXPECT_EQ(entity_id_short_suffix(c.id), c.expected) << c.id;
  }
}

TEST(EntityIdTest, LogPrefixIsTheFirstEightCharactersNeverSplittingOne) {
  struct Case {
    const char* id;
    const char* expected;
  };
  // Each character takes two bytes, so eight of them are 16 bytes; a cut after eight bytes would
  // keep only four.
  const std::string nine_e_acute = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string eight_e_acute = nine_e_acute.substr(0, 16);
  for (const Case c : {Case{"3f9a0c12-aaaa-bbbb-cccc-dddddddddddd", "3f9a0c12"}, Case{"short", "short"},
                       Case{"", ""}, Case{"abcdefgh", "abcdefgh"},
                       Case{nine_e_acute.c_str(), eight_e_acute.c_str()}}) {
    EXPECT_EQ(logged_id_prefix(c.id), c.expected) << c.id;
  }
}

}  // namespace ids_test
}  // namespace ormela::utils
