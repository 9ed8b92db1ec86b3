#include "field_list.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "field_table.hpp"

namespace ormela {
namespace field_list_test {

struct Sample {
  std::uint32_t id = 0;
  std::string label;
  std::uint32_t count = 0;  // a second field of the same type as `id`
  std::vector<float> weights;
};

constexpr FieldList kFields{
    field("id", &Sample::id),
    field("label", &Sample::label, kDefaulted),
    field("count", &Sample::count),
    field("weights", &Sample::weights).saved_as(SavedPresence::Defaulted),
};
constexpr FieldList<> kNoFields{};

// The list's type is deduced from its initializers, each field keeping its own member's type.
static_assert(std::is_same_v<std::remove_cv_t<decltype(kFields)>,
                             FieldList<FieldDef<Sample, std::uint32_t>, FieldDef<Sample, std::string>,
                                       FieldDef<Sample, std::uint32_t>, FieldDef<Sample, std::vector<float>>>>);
static_assert(kFields.size == 4);
static_assert(kNoFields.size == 0);
// Two fields of one type are kept apart by their place.
static_assert(field_at<0>(kFields).member == &Sample::id);
static_assert(field_at<2>(kFields).member == &Sample::count);
static_assert(kFields.apply([](const auto&... f) { return sizeof...(f); }) == 4);
static_assert(kNoFields.apply([](const auto&... f) { return sizeof...(f); }) == 0);

struct Expected {
  std::string_view name;
  bool defaulted;
  SavedPresence saved;
};

constexpr std::array<Expected, 4> kExpected{{
    {"id", false, SavedPresence::Required},
    {"label", true, SavedPresence::Required},
    {"count", false, SavedPresence::Required},
    {"weights", false, SavedPresence::Defaulted},
}};

// Every field as it was written, in the order written, whichever way the list is walked.
TEST(FieldListTest, EveryWayOfReadingTheListGivesTheFieldsAsWrittenInOrder) {
  const std::array<std::string_view, 4> by_index{field_at<0>(kFields).name, field_at<1>(kFields).name,
                                                 field_at<2>(kFields).name, field_at<3>(kFields).name};
  constexpr auto by_apply =
      kFields.apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; });
  std::vector<Expected> by_for_each;
  kFields.for_each([&](const auto& f) { by_for_each.push_back({f.name, f.defaulted, f.saved}); });

  ASSERT_EQ(by_for_each.size(), kExpected.size());
  for (std::size_t i = 0; i < kExpected.size(); ++i) {
    SCOPED_TRACE(kExpected[i].name);
    EXPECT_EQ(by_index[i], kExpected[i].name);
    EXPECT_EQ(by_apply[i], kExpected[i].name);
    EXPECT_EQ(by_for_each[i].name, kExpected[i].name);
    EXPECT_EQ(by_for_each[i].defaulted, kExpected[i].defaulted);
    EXPECT_EQ(by_for_each[i].saved, kExpected[i].saved);
  }
}

// The members reached through the list are the record's own: writing through one field touches
// that member alone, even where two members share a type.
TEST(FieldListTest, EachFieldReachesItsOwnMember) {
  Sample s;
  std::uint32_t next = 1;
  kFields.for_each([&](const auto& f) {
    using Value = std::remove_cvref_t<decltype(s.*(f.member))>;
    if constexpr (std::is_same_v<Value, std::uint32_t>) s.*(f.member) = next++;
  });
  EXPECT_EQ(s.id, 1u);
  EXPECT_EQ(s.count, 2u);
  EXPECT_TRUE(s.label.empty());

  int visits = 0;
  kNoFields.for_each([&](const auto&) { ++visits; });
  EXPECT_EQ(visits, 0);
}

}  // namespace field_list_test
}  // namespace ormela
