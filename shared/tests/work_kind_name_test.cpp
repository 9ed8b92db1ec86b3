#include "work_kind_name.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ormela {
namespace work_kind_name_test {

// Names held by number (the empty one and the default kinds) and names held on the heap (any
// other, including a near miss of a listed one and a long one).
const std::vector<std::string> kNames = {
    "", "Harvest", "Chop", "Flee", "Construction", "Fishing", "chop", "Chop ", std::string(200, 'x'),
};

TEST(WorkKindName, KeepsItsTextAndComparesAsIt) {
  for (const std::string& a : kNames) {
    const WorkKindName name(a);
    EXPECT_EQ(name.as_str(), a);
    EXPECT_TRUE(name == a);
    EXPECT_TRUE(name == std::string_view(a));
    EXPECT_TRUE(name == a.c_str());
    for (const std::string& b : kNames) {
      EXPECT_EQ(name == WorkKindName(b), a == b) << "'" << a << "' against '" << b << "'";
      EXPECT_EQ(name == b, a == b) << "'" << a << "' against '" << b << "'";
    }
  }
  EXPECT_EQ(WorkKindName().as_str(), "");
}

TEST(WorkKindName, CopiesAndMovesKeepTheTextAndOwnNoSharedMemory) {
  for (const std::string& text : kNames) {
    SCOPED_TRACE(text);
    auto original = std::make_unique<WorkKindName>(text);
    const WorkKindName copy(*original);
    WorkKindName assigned("Mine");
    assigned = *original;
    original.reset();  // a copy must not read the original's memory afterwards
    EXPECT_EQ(copy.as_str(), text);
    EXPECT_EQ(assigned.as_str(), text);

    WorkKindName from(copy);
    const WorkKindName moved(std::move(from));
    EXPECT_EQ(moved.as_str(), text);
    WorkKindName target(std::string(50, 'y'));
    target = WorkKindName(text);
    EXPECT_EQ(target.as_str(), text);
    target = *&target;  // assigned to itself
    EXPECT_EQ(target.as_str(), text);
  }
}

TEST(WorkKindName, HashesAsItsTextAndPrintsBare) {
  std::unordered_map<WorkKindName, int> counts;
  for (const std::string& text : kNames) counts[WorkKindName(text)] += 1;
  counts[WorkKindName("Fishing")] += 1;
  EXPECT_EQ(counts.size(), kNames.size());
  EXPECT_EQ(counts.at(WorkKindName("Fishing")), 2);
  EXPECT_EQ(std::hash<WorkKindName>{}(WorkKindName("Chop")), std::hash<std::string_view>{}("Chop"));

  std::ostringstream out;
  out << std::setw(10) << std::setfill('-') << WorkKindName("Haul") << '|' << WorkKindName("Fishing");
  EXPECT_EQ(out.str(), "Haul|Fishing");
}

}  // namespace work_kind_name_test
}  // namespace ormela
