#include "world/id_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormela::world {
namespace id_table_test {

// The (entity, id) pairs the table walks, in its order.
std::vector<std::pair<Entity, std::string>> entries(const IdTable& table) {
  std::vector<std::pair<Entity, std::string>> out;
  table.each([&](Entity entity, std::string_view id) { out.emplace_back(entity, std::string(id)); });
  return out;
}

// Taking an id over answers its older owner, for ids held in place and beside the table; the id
// text a caller reads from the older owner (which loses it) still arrives whole.
TEST(IdTableTest, TakingAnIdOverAnswersTheOlderOwnerAndKeepsTheTextWhole) {
  for (const std::string& id : {std::string("short"), std::string(kSlotIdChars, 'x'), std::string(300, 'y')}) {
    SCOPED_TRACE(id.size());
    IdTable table;
    const Entity first{3, 0};
    const Entity second{1, 2};
    EXPECT_EQ(table.assign(first, id), std::nullopt);
    EXPECT_EQ(table.assign(second, *table.find(first)), first);
    EXPECT_EQ(table.find(first), std::nullopt);
    EXPECT_EQ(table.find(second), id);
    EXPECT_EQ(table.owner(id), second);
    EXPECT_EQ(table.size(), 1u);
  }
}

TEST(IdTableTest, WalksInStoreOrderAndForgetsStaleHandlesAndErasedIds) {
  IdTable table;
  table.reserve(1000);
  table.assign({7, 1}, std::string(100, 'l'));
  table.assign({2, 0}, "b");
  table.assign({5, 0}, "e");
  table.assign({5, 0}, "e2");  // the older id goes
  table.erase({2, 0});
  EXPECT_EQ(entries(table), (std::vector<std::pair<Entity, std::string>>{{{5, 0}, "e2"}, {{7, 1}, std::string(100, 'l')}}));
  EXPECT_EQ(table.owner("e"), std::nullopt);
  EXPECT_EQ(table.owner("b"), std::nullopt);
  EXPECT_EQ(table.find({7, 0}), std::nullopt);  // another generation of the slot
  table.erase({7, 1});                             // the entity leaves; its slot's next one comes
  table.assign({7, 2}, "short now");
  EXPECT_EQ(table.find({7, 1}), std::nullopt);
  EXPECT_EQ(table.owner(std::string(100, 'l')), std::nullopt);
  EXPECT_EQ(table.size(), 2u);

  IdTable same;
  same.assign({7, 2}, "short now");
  same.assign({5, 0}, "e2");
  EXPECT_EQ(table, same);
  same.assign({5, 0}, "other");
  EXPECT_FALSE(table == same);
}

}  // namespace id_table_test
}  // namespace ormela::world
