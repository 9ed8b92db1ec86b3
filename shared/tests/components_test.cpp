/*
 * Checks the components' MessagePack bytes, enum names and lookups, default values, path cursor
 * and map copies. Expected bytes are literals that norm brings into the form encoded_hex returns,
 * so both sides compare as strings. Several tests run a table of cases through one loop and name
 * the failing case in the message. Each test builds its own values, so they share no state and can
 * run in any order.
 */
#include "components.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "test_bytes.hpp"
#include "work_kinds.hpp"

namespace ormela {
namespace components_test {

using testing::encoded_hex;
using testing::norm;

struct EncodingCase {
  const char* what;
  std::string actual;
  const char* expected;
};

TEST(Components, RecordsEncodeAsPositionalArrays) {
  // The optional fields are all set here, while the minimal case leaves them nil. The array header
  // is 97 in both, because an absent value still holds its position. The numbers also cross size
  // limits: 300 needs the two-byte form cd 01 2c, and -33 is one below the smallest single-byte
  // negative, so it becomes d0 df.
  Buildable buildable_full;
  buildable_full.requirements = {{EntityType("Log"), 2}, {EntityType("Stone"), 300}};
  buildable_full.work_required = 0.5;
  buildable_full.creates_interior = true;
  buildable_full.door_offset = I32Pair{-1, 2};
  buildable_full.interior_size = U32Pair{8, 10};
  buildable_full.portal_offset = I32Pair{0, -33};
  buildable_full.drag_to_build = true;

  // Filled by assignment, as the delivered inputs are a map. It encodes as the fourth field, 81 a3
  // "Log" 02: one entry, then key and value.
  WorkshopState state;
  state.queue = {"r1"};
  state.work_done = 0.0;
  state.work_required = 1.0;
  state.craft_inputs_delivered.insert_or_assign(EntityType("Log"), 2);

  Skills skills;
  skills.xp.insert_or_assign("Mining", 300);

  // Each literal starts with the array header, 90 plus the field count, so adding, dropping or
  // moving a field breaks its case. Position{3, -1, "a"} gives 93, then 03, ff for -1 and a1 61
  // for the string. Integers take the shortest form that fits: 200 is cc c8, while 4294967296 is
  // 2^32 and needs the eight-byte cf form. Enums are written as bare names without an array, and a
  // blocked status as a one-entry map from its name to the reason.
  const EncodingCase cases[] = {
      {"Position", encoded_hex(Position{3, -1, "a"}), "93 03 ff a1 61"},
      {"Hunger", encoded_hex(Hunger{50, 100}),
       "92 cb 40 49 00 00 00 00 00 00 cb 40 59 00 00 00 00 00 00"},
      {"Teleporter", encoded_hex(Teleporter{"a", -40, 200, "x"}), "94 a1 61 d0 d8 cc c8 a1 78"},
      {"Designated", encoded_hex(Designated{DesignationKind::Chop, "p"}),
       "92 a4 \"Chop\" a1 70"},
      {"Zone", encoded_hex(Zone{ZoneType::Stockpile, 4, 3, false}),
       "94 a9 \"Stockpile\" 04 03 c2"},
      {"Buildable minimal",
       encoded_hex(Buildable{{{EntityType("Log"), 2}}, 10.0, false, {}, {}, {}, false}),
       "97 91 92 a3 \"Log\" 02 cb 40 24 00 00 00 00 00 00 c2 c0 c0 c0 c2"},
      {"Buildable full", encoded_hex(buildable_full),
       "97 92 92 a3 \"Log\" 02 92 a5 \"Stone\" cd 01 2c cb 3f e0 00 00 00 00 00 00 c3 "
       "92 ff 02 92 08 0a 92 00 d0 df c3"},
      {"PendingPortalOffers empty", encoded_hex(PendingPortalOffers{}), "92 90 c0"},
      {"PendingPortalOffers", encoded_hex(PendingPortalOffers{{{"p1", "ann"}}, PortalOfferRef{"p2", "bo"}}),
       "92 91 92 a2 \"p1\" a3 \"ann\" 92 a2 \"p2\" a2 \"bo\""},
      {"Sleeping", encoded_hex(Sleeping{}), "90"},
      {"WorkPreferences empty", encoded_hex(WorkPreferences{{}}), "91 80"},
      {"Skills", encoded_hex(skills), "91 81 a6 \"Mining\" cd 01 2c"},
      {"MovePath", encoded_hex(MovePath{{{"a", {{1, 2}}}}, 0, 0}),
       "93 91 92 a1 61 91 92 01 02 00 00"},
      {"Mood", encoded_hex(Mood{1.0}), "91 cb 3f f0 00 00 00 00 00 00"},
      {"Tile", encoded_hex(Tile{TileKind::DirtPath}), "91 a8 \"DirtPath\""},
      {"Render", encoded_hex(Render{10, 1, 1, 1, 300}), "95 0a 01 01 01 cd 01 2c"},
      {"Name", encoded_hex(Name{"A B", "A", "B"}), "93 a3 \"A B\" a1 \"A\" a1 \"B\""},
      {"Pawn", encoded_hex(Pawn{0.0, "Idle"}), "92 cb 00 00 00 00 00 00 00 00 a4 \"Idle\""},
      {"Inventory", encoded_hex(Inventory{{"i1"}, 5}), "92 91 a2 69 31 05"},
      {"Perishable", encoded_hex(Perishable{4294967296ull}), "91 cf 00 00 00 01 00 00 00 00"},
      {"Harvestable", encoded_hex(Harvestable{true, 20}), "92 c3 14"},
      {"InteriorLayout", encoded_hex(InteriorLayout{{{false, true}, {false, false}}, 1, 0}),
       "93 92 92 c2 c3 92 c2 c2 01 00"},
      {"WorkshopState", encoded_hex(state),
       "94 91 a2 \"r1\" cb 00 00 00 00 00 00 00 00 cb 3f f0 00 00 00 00 00 00 81 a3 \"Log\" 02"},
      {"GrowthSprites", encoded_hex(GrowthSprites{{{1, 2}, {3, 4}}}), "91 92 92 01 02 92 03 04"},
      {"UnderConstruction", encoded_hex(UnderConstruction{2.0, {}}),
       "92 cb 40 00 00 00 00 00 00 00 90"},
      {"CombatDisposition", encoded_hex(CombatDisposition::Timid), "a5 \"Timid\""},
      {"WorkOrderStatus pending", encoded_hex(WorkOrderStatus::pending()), "a7 \"Pending\""},
      {"WorkOrderStatus blocked", encoded_hex(WorkOrderStatus::blocked("no")),
       "81 a7 \"Blocked\" a2 \"no\""},
      {"WorkOrder", encoded_hex(WorkOrder{"d", WorkOrderStatus::done(), std::nullopt}),
       "93 a1 \"d\" a4 \"Done\" c0"},
      {"FarmPlot", encoded_hex(FarmPlot{"a", "Wheat", {-1, 2, 3, 4}}),
       "93 a1 \"a\" a5 \"Wheat\" 94 ff 02 03 04"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, norm(c.expected)) << c.what;
}

TEST(Components, EnumNamesAndLookupByName) {
  EXPECT_EQ(as_str(TileKind::DirtPath), "DirtPath");
  EXPECT_EQ(as_str(ZoneType::Forestry), "Forestry");
  EXPECT_EQ(as_str(DesignationKind::Haul), "Haul");
  EXPECT_EQ(as_str(CombatDisposition::Brave), "Brave");

  struct Case {
    const char* text;
    std::optional<DesignationKind> kind;
  };
  // The lookup takes exact names only: another case, a space at either end, a mere prefix or an
  // empty string gives nullopt, not a nearest match or a default kind.
  const Case cases[] = {
      {"Harvest", DesignationKind::Harvest}, {"Haul", DesignationKind::Haul},
      {"Chop", DesignationKind::Chop},       {"Mine", DesignationKind::Mine},
      {"chop", std::nullopt},                {"CHOP", std::nullopt},
      {" Chop", std::nullopt},               {"Chop ", std::nullopt},
      {"", std::nullopt},                    {"Cho", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(designation_kind_from_str(c.text), c.kind) << c.text;

  EXPECT_EQ(zone_type_from_str("Stockpile"), ZoneType::Stockpile);
  EXPECT_EQ(tile_kind_from_str("Water"), TileKind::Water);
  EXPECT_EQ(combat_disposition_from_str("Timid"), CombatDisposition::Timid);
  EXPECT_EQ(zone_type_from_str("stockpile"), std::nullopt);
}

TEST(Components, DisplayIgnoresWidthAndFill) {
  // A plain string insertion would pad the nine letters of Stockpile with three stars to reach
  // width 12. The enum's operator must also clear the width, since otherwise the '|' inserted next
  // would use it up and gain eleven stars.
  std::ostringstream out;
  out << std::setw(12) << std::setfill('*') << ZoneType::Stockpile << '|'
      << DesignationKind::Chop;
  EXPECT_EQ(out.str(), "Stockpile|Chop");
}

TEST(Components, OnlyWaterIsNotWalkable) {
  EXPECT_FALSE(walkable(TileKind::Water));
  for (TileKind k : {TileKind::Grass, TileKind::Sand, TileKind::Stone, TileKind::DirtPath}) {
    EXPECT_TRUE(walkable(k)) << as_str(k);
  }
}

TEST(Components, DefaultWorkPreferencesAndSkillLookups) {
  // A default-built value already lists the work kinds, unlike WorkPreferences{{}} in the encoding
  // cases, which has an empty map and encodes as 91 80.
  const WorkPreferences prefs;
  std::vector<std::string> kinds;
  for (const auto& [kind, priority] : prefs.preferences) {
    kinds.push_back(kind.str());
    EXPECT_EQ(priority, 3u) << kind;
  }
  // Every work kind, in the order of their table.
  std::vector<std::string> table;
  for (const WorkKindRow& row : kWorkKinds) table.emplace_back(row.name);
  // Comparing whole vectors catches a missing, extra or moved kind, so a new row in kWorkKinds
  // must appear in the defaults at the same place.
  EXPECT_EQ(kinds, table);
  EXPECT_EQ(prefs.get("Craft"), 3u);
  // An unknown kind reads as priority 0 instead of failing, and the key is case-sensitive, so
  // "craft" counts as unknown.
  EXPECT_EQ(prefs.get("Wander"), 0u);
  EXPECT_EQ(prefs.get("craft"), 0u);

  Skills skills;
  EXPECT_EQ(skills.xp_for("Mining"), 0u);
  skills.xp.insert_or_assign("Mining", 7);
  EXPECT_EQ(skills.xp_for("Mining"), 7u);
}

using Step = std::optional<std::pair<std::string, I32Pair>>;

// The two factories treat empty legs differently. from_single_area keeps its one leg even without
// steps, so the path has nothing to report yet is not done until one advance. from_segments drops
// empty legs, leaving only "b" here, with the cursor at its first step.
TEST(MovePathCursor, ConstructionKeepsOrDropsEmptyLegs) {
  const MovePath single = MovePath::from_single_area("a", {});
  ASSERT_EQ(single.segments.size(), 1u);
  EXPECT_FALSE(single.is_done());
  EXPECT_EQ(single.current_step(), Step{});
  MovePath advanced = single;
  advanced.advance();
  EXPECT_TRUE(advanced.is_done());

  const MovePath legs = MovePath::from_segments({{"a", {}}, {"b", {{1, 1}}}, {"c", {}}});
  ASSERT_EQ(legs.segments.size(), 1u);
  EXPECT_EQ(legs.segments[0].area, "b");
  EXPECT_EQ(legs.seg_idx, 0u);
  EXPECT_EQ(legs.step_idx, 0u);
}

TEST(MovePathCursor, WalksLegsInOrder) {
  struct Case {
    const char* what;
    MovePath path;
    // What current_step reports, then the cursor after each advance with the report there.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, Step>> after_each_advance;
    Step first;
  };
  // When the current leg is empty, current_step looks ahead to the next leg, and advance consumes
  // the step that was reported. In the first case the cursor at (0, 0) reports b's step 0, (5, 5),
  // so one advance lands on (1, 1), not (1, 0). A stale step index on an empty leg changes
  // nothing, but one past the end of a leg with steps reports nothing until advance moves on. Once
  // the path is done, a further advance leaves the cursor at (2, 0).
  const Case cases[] = {
      {"empty first leg reports the next leg's first step",
       MovePath{{{"a", {}}, {"b", {{5, 5}, {6, 5}}}}, 0, 0},
       {{1, 1, Step{{"b", {6, 5}}}}, {2, 0, Step{}}},
       Step{{"b", {5, 5}}}},
      {"cursor past its leg reports nothing and advance moves on",
       MovePath{{{"a", {{1, 1}, {2, 1}}}}, 0, 5},
       {{1, 0, Step{}}},
       Step{}},
      {"two legs", MovePath{{{"a", {{1, 1}}}, {"b", {{2, 2}}}}, 0, 0},
       {{1, 0, Step{{"b", {2, 2}}}}, {2, 0, Step{}}, {2, 0, Step{}}},
       Step{{"a", {1, 1}}}},
      {"only empty legs", MovePath{{{"a", {}}, {"b", {}}}, 0, 0}, {{2, 0, Step{}}}, Step{}},
      {"empty leg with a stale step index still reports step 0 of the next leg",
       MovePath{{{"a", {}}, {"b", {{7, 8}, {9, 9}}}}, 0, 3},
       {{1, 1, Step{{"b", {9, 9}}}}, {2, 0, Step{}}},
       Step{{"b", {7, 8}}}},
  };
  for (const auto& c : cases) {
    // advance changes the path, so each case walks its own copy of the const table entry.
    MovePath path = c.path;
    EXPECT_EQ(path.current_step(), c.first) << c.what;
    for (const auto& [seg, step, report] : c.after_each_advance) {
      path.advance();
      EXPECT_EQ(path.seg_idx, seg) << c.what;
      EXPECT_EQ(path.step_idx, step) << c.what;
      EXPECT_EQ(path.current_step(), report) << c.what;
    }
    // Each case lists enough advances to reach the end, so a cursor that stops short fails here.
    EXPECT_TRUE(path.is_done()) << c.what;
  }
}

TEST(Components, CopiesAreDeepAndKeepMapOrder) {
  WorkPreferences prefs;
  prefs.preferences.insert_or_assign("Craft", 5);  // replaced in place, keeps its position
  prefs.preferences.insert_or_assign("Zzz", 1);
  WorkPreferences copy = prefs;
  EXPECT_EQ(encoded_hex(copy), encoded_hex(prefs));
  copy.preferences.insert_or_assign("Extra", 2);
  // The one extra entry is Zzz: Craft was already present, and Extra went only into the copy. A
  // copy sharing storage with its source would show two extra.
  EXPECT_EQ(prefs.preferences.size(), kWorkKinds.size() + 1);
  EXPECT_EQ(prefs.get("Craft"), 5u);
}

TEST(Components, SkillsHeldInlineMatchAPlainMap) {
  // The same steps on a pawn's skills and on a plain map: equal entries, order, lookups and bytes,
  // whether the entries fit inside the table or (keys a saved world may hold) spill to the heap.
  struct SkillStep {
    std::string skill;
    int gain;  // below 0: the skill is erased
  };
  struct Case {
    const char* what;
    std::vector<SkillStep> steps;
  };
  const std::vector<std::string> trained = {"Haul", "Chop", "Mine", "Harvest", "Construction", "Growing", "Craft", "Attack"};
  std::vector<SkillStep> every_skill;
  for (const auto& skill : trained) every_skill.push_back({skill, 10});
  // Chop now totals 20, and the list still yields eight entries.
  every_skill.push_back({"Chop", 10});  // gained again: stays where it was
  std::vector<SkillStep> spilled = every_skill;
  for (const char* extra : {"Fishing from a saved world", "Cooking", "Medicine"}) spilled.push_back({extra, 5});
  // The spilled list yields eleven skills. Erasing four, among them the first and the last, leaves
  // seven, and Taming then goes in at the end as the eighth. This checks that order survives
  // removals from different places.
  std::vector<SkillStep> erased_back = spilled;
  for (const char* gone : {"Haul", "Cooking", "Mine", "Medicine"}) erased_back.push_back({gone, -1});
  erased_back.push_back({"Taming", 1});

  const Case cases[] = {
      {"none", {}},
      {"one", {{"Mine", 300}}},
      {"every skill the game trains", every_skill},
      {"more than the table holds inside", spilled},
      {"spilled, then erased back below its room", erased_back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skills skills;
    OrderedMap<std::string, std::uint32_t> plain;
    for (const SkillStep& step : c.steps) {
      if (step.gain < 0) {
        // The return values of erase are compared too, not just the remaining entries.
        EXPECT_EQ(skills.xp.erase(step.skill), plain.erase(step.skill));
      } else {
        // The first gain of a skill relies on operator[] creating the entry at zero.
        skills.xp[step.skill] += static_cast<std::uint32_t>(step.gain);
        plain[step.skill] += static_cast<std::uint32_t>(step.gain);
      }
    }
    // The expected bytes are written by hand from the plain map: an array of one field, then the
    // map in its own order. Skills' own encoder is not used, so a fault there cannot hide on both
    // sides.
    MsgpackWriter w;
    w.write_array_header(1);
    w.write_map_header(plain.size());
    for (const auto& [skill, xp] : plain) {
      w.write_str(skill);
      w.write_uint(xp);
      EXPECT_EQ(skills.xp_for(skill), xp) << skill;
    }
    const std::string plain_hex = testing::to_hex(w.bytes());
    EXPECT_TRUE(skills.xp == plain);
    EXPECT_EQ(encoded_hex(skills), plain_hex);
    // The copy must be taken before the move, because skills is not read again afterwards.
    // Checking both covers entries held inside the table as well as those on the heap, which a
    // move may handle differently.
    const Skills copy = skills;
    Skills moved = std::move(skills);
    EXPECT_EQ(encoded_hex(copy), plain_hex);
    EXPECT_EQ(encoded_hex(moved), plain_hex);
    EXPECT_EQ(moved, copy);
  }
}

}  // namespace components_test
}  // namespace ormela
