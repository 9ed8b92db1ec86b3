#include "world/slot_table.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ormela::world {
namespace slot_table_test {

struct Entry {
  std::uint32_t generation = 0;
  std::string text;
};

// Growing the table across many pages keeps every entry at its address with its value, and every
// new entry starts value-initialised.
TEST(SlotTableTest, GrowingNeverMovesAnEntry) {
  SlotTable<Entry> table;
  std::vector<const Entry*> addresses;
  const std::size_t count = 3 * kSlotTablePageEntries + 17;
  for (std::size_t i = 0; i < count; ++i) {
    Entry& added = table.emplace_back();
    EXPECT_EQ(added.generation, 0u);
    EXPECT_TRUE(added.text.empty());
    added.generation = static_cast<std::uint32_t>(i);
    added.text = "entry " + std::to_string(i);
    addresses.push_back(&added);
  }
  table.resize(count + 2 * kSlotTablePageEntries);
  ASSERT_EQ(table.size(), count + 2 * kSlotTablePageEntries);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(&table[i], addresses[i]) << i;
    ASSERT_EQ(table[i].generation, i);
    ASSERT_EQ(table[i].text, "entry " + std::to_string(i));
  }
  for (std::size_t i = count; i < table.size(); ++i) ASSERT_EQ(table[i].generation, 0u) << i;
}

// A copy holds the same entries in pages of its own: changing one table leaves the other as it was.
TEST(SlotTableTest, ACopyIsIndependent) {
  SlotTable<Entry> table;
  table.resize(kSlotTablePageEntries + 3);
  table[1] = Entry{1, "one"};
  table[kSlotTablePageEntries + 2] = Entry{2, "two"};
  SlotTable<Entry> copy = table;
  ASSERT_EQ(copy.size(), table.size());
  EXPECT_EQ(copy[1].text, "one");
  EXPECT_EQ(copy[kSlotTablePageEntries + 2].text, "two");
  copy[1].text = "changed";
  copy.emplace_back().text = "added";
  EXPECT_EQ(table[1].text, "one");
  EXPECT_EQ(table.size(), kSlotTablePageEntries + 3);
  table = copy;
  EXPECT_EQ(table[1].text, "changed");
  EXPECT_EQ(table[kSlotTablePageEntries + 3].text, "added");
}

// Entries cut off by a shrink, or emptied by clear, come back value-initialised when the table
// grows over them again.
TEST(SlotTableTest, EntriesDroppedByShrinkOrClearComeBackFresh) {
  struct Case {
    const char* name;
    bool clear;
  };
  for (const Case c : {Case{"shrink", false}, Case{"clear", true}}) {
    SCOPED_TRACE(c.name);
    SlotTable<Entry> table;
    table.resize(kSlotTablePageEntries + 5);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = Entry{7, "old"};
    if (c.clear) {
      table.clear();
      EXPECT_TRUE(table.empty());
    } else {
      table.resize(3);
      EXPECT_EQ(table.size(), 3u);
    }
    table.resize(kSlotTablePageEntries + 5);
    const std::size_t kept = c.clear ? 0 : 3;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const bool old = i < kept;
      ASSERT_EQ(table[i].generation, old ? 7u : 0u) << i;
      ASSERT_EQ(table[i].text, old ? "old" : "") << i;
    }
  }
}

}  // namespace slot_table_test
}  // namespace ormela::world
