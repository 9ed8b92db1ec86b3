/*
 * Checks that an EntityType behaves as the text it wraps when compared, hashed, printed and
 * encoded.
 */
#include "entity_type.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <unordered_map>

#include "components.hpp"
#include "test_bytes.hpp"

namespace ormela {
namespace entity_type_test {

TEST(EntityType, ComparesAndHashesAsItsText) {
  const EntityType log("Log");
  EXPECT_EQ(log, EntityType(std::string("Log")));
  EXPECT_NE(log, EntityType("log"));
  EXPECT_EQ(log.as_str(), "Log");

  std::unordered_map<EntityType, int> counts;
  // Separately built keys with equal text must land in one entry, so 2 and 3 add up to 5.
  counts[EntityType("Log")] += 2;
  counts[EntityType("Log")] += 3;
  counts[EntityType("Stone")] += 1;
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.at(log), 5);
}

TEST(EntityType, DisplayIsTheNameWhateverWidthOrFill) {
  std::ostringstream out;
  // The width must be used up as well as ignored: if still pending, it would pad the '|' with
  // dashes.
  out << std::setw(10) << std::setfill('-') << EntityType("Log") << '|' << EntityType("");
  EXPECT_EQ(out.str(), "Log|");
}

TEST(EntityType, EncodesAsTheBareString) {
  // 0xa3 is the header of a three-byte string; no array or map wraps it.
  EXPECT_EQ(testing::encoded_hex(EntityType("Log")), "a3 4c 6f 67");
}

}  // namespace entity_type_test
}  // namespace ormela
