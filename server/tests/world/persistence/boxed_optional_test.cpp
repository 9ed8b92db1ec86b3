#include "world/persistence/boxed_optional.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ormela::world::persistence {
namespace boxed_optional_test {

TEST(BoxedOptionalTest, BehavesAsAPlainOptionalValue) {
  BoxedOptional<std::string> empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_EQ(empty, BoxedOptional<std::string>(std::nullopt));

  BoxedOptional<std::string> a;
  a = "faction";  // made from anything the value can be made from
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, "faction");
  EXPECT_NE(a, empty);

  // Copies are deep: changing one leaves the other as it was.
  BoxedOptional<std::string> b = a;
  b->append("-2");
  EXPECT_EQ(*a, "faction");
  EXPECT_EQ(*b, "faction-2");
  EXPECT_NE(a, b);
  b = a;
  EXPECT_EQ(a, b);

  BoxedOptional<std::string> moved = std::move(b);
  EXPECT_EQ(*moved, "faction");
  moved = std::nullopt;
  EXPECT_FALSE(moved.has_value());
  EXPECT_EQ(moved.emplace(3, 'x'), "xxx");
  moved.reset();
  EXPECT_EQ(moved, empty);
}

}  // namespace boxed_optional_test
}  // namespace ormela::world::persistence
