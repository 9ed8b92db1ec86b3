/*
 * Checks how a plain entity TOML text becomes an EntityDef: which values come out, which spellings
 * mean the same, and which error is reported when the text is bad. Two helpers put the required
 * keys in front of a case's own lines. Good texts go through plain_entity and the resulting record
 * is compared; bad ones go through entity_error, whose message is matched, an empty message
 * standing for success. The larger tests are tables of literal cases, and a new rule is usually
 * one more row.
 */
#include "registry/entity_def.hpp"

#include <gtest/gtest.h>

#include "registry/readers.hpp"
#include "test_support.hpp"

namespace ormela::registry {
namespace entity_def_test {

using test::entity_error;
using test::kEntityHead;
using test::plain_entity;

// The head goes first because a case may open a table such as `[edible]`, and TOML counts keys
// written after a header as part of that table. The head already gives a sprite, so a case passed
// here must not give one too.
std::string with_head(std::string_view rest) { return std::string(kEntityHead) + std::string(rest); }

// The required keys but the sprite, which the case itself gives.
std::string with_head_and_sprite(std::string_view rest) {
  std::string text = "id = \"A\"\ndisplay_name = \"A thing\"\nrender = [1, 1, 0]\n";
  // A second `sprite` would be a duplicate key, which TOML refuses, so [1, 2] is added just when
  // the case does not start with its own. An empty case gets it as well and becomes a complete
  // minimal entity.
  if (!rest.starts_with("sprite") && !rest.starts_with("[sprite]")) text += "sprite = [1, 2]\n";
  return text + std::string(rest);
}

// The expected value is a default EntityDef with only the four head keys set, so a reader that
// wrote something into an absent optional field would break the equality.
TEST(EntityDefReader, MinimalFileGivesDefaults) {
  const EntityDef def = plain_entity(kEntityHead);
  EntityDef expected;
  expected.id = "A";
  expected.display_name = "A thing";
  expected.sprite = {1, 2};
  expected.render = {1, 1, 0};
  EXPECT_EQ(def, expected);
}

// The root keys have to stay above `[render]`: moved below a header, they would belong to that
// section instead. The text mixes arrays, inline tables and headers on purpose, so one parse meets
// all three forms.
TEST(EntityDefReader, ReadsEveryKey) {
  const EntityDef def = plain_entity(R"(
id = "Hut"
display_name = "Hut"
haulable = true
blocking = true
size = [2, 3]
workshop = "Hut"
is_pawn = true
hostile = true
disposition = "Timid"
harvest_yields = [["Berry", 2, 0.5]]
chop_yields = [{type = "Log", count = 3}]
mine_yields = []
sprite = {x = 4, y = 5}
[render]
width = 2
height = 3
layer = 1
[movement_cost]
cost = 7
[edible]
nutrition = 30
perishable_hours = 48
[leisure_item]
quality = 0.5
[buildable]
requirements = [{type = "Log", count = 5}]
work_required = 12
creates_interior = true
door_offset = [0, -1]
interior_size = [8, 6]
portal_offset = [1, 2]
drag_to_build = true
[plantable]
work_required = 3.5
[sleepable]
recovery_rate = 0.02
[harvestable]
work_required = 10
[growable]
max = 100
growth_sprites = [[1, 2], [3, 4]]
post_harvest_stage = 1
[choppable]
work_required = 20
[mineable]
work_required = 30
[item_stack]
max = 25
)");
  EXPECT_EQ(def.id, "Hut");
  EXPECT_TRUE(def.haulable && def.blocking && def.is_pawn && def.hostile);
  EXPECT_EQ(def.size, (U32Pair{2, 3}));
  EXPECT_EQ(def.workshop, "Hut");
  EXPECT_EQ(def.disposition, "Timid");
  EXPECT_EQ(def.sprite, (SpriteRef{4, 5}));
  EXPECT_EQ(def.render, (RenderDef{2, 3, 1}));
  EXPECT_EQ(def.movement_cost, (MovementCostDef{7}));
  // The file writes nutrition as the integer 30, and it must come out as the float 30.0. The
  // reverse does not hold: a float for perishable_hours is an error, as RecordLevelFailures shows.
  EXPECT_EQ(def.edible, (EdibleDef{30.0, 48}));
  EXPECT_EQ(def.leisure_item, (LeisureItemDef{0.5}));
  // The braces follow the record order, which the array form of the section uses too:
  // requirements, work_required, creates_interior, door_offset, interior_size, portal_offset,
  // drag_to_build. The nullopt is the chance of the Log requirement, which the text leaves out.
  EXPECT_EQ(def.buildable, (BuildableDef{{{"Log", 5, std::nullopt}}, 12.0, true, I32Pair{0, -1}, U32Pair{8, 6}, I32Pair{1, 2}, true}));
  // The text gives work_required alone, so the requirements must come out empty and the last flag
  // false.
  EXPECT_EQ(def.plantable, (PlantableDef{{}, 3.5, false}));
  EXPECT_EQ(def.sleepable, (SleepableDef{0.02}));
  EXPECT_EQ(def.harvestable, (HarvestableDef{10}));
  EXPECT_EQ(def.growable, (GrowableDef{100.0, {{1, 2}, {3, 4}}, 1}));
  EXPECT_EQ(def.growable->stage_count(), 2u);
  EXPECT_EQ(def.choppable, (ChoppableDef{20}));
  EXPECT_EQ(def.mineable, (MineableDef{30}));
  EXPECT_EQ(def.item_stack, (ItemStackDef{25}));
  // An array entry is read by position as type, count, chance. 0.5 has an exact binary form, so
  // the float can be compared without a tolerance.
  EXPECT_EQ(def.harvest_yields, (std::vector<ItemCount>{{"Berry", 2, 0.5f}}));
  EXPECT_EQ(def.chop_yields, (std::vector<ItemCount>{{"Log", 3, std::nullopt}}));
  EXPECT_TRUE(def.mine_yields.empty());
}

// Each row holds two spellings that must give equal records. Surplus array elements and unknown
// keys are dropped in a plain file, whatever their type: [3, 4, 5] reads as [3, 4], and the string
// in third place of `edible` does no harm. Trailing elements with a default may be left out, so
// six values are enough for `buildable`.
TEST(EntityDefReader, EquivalentSectionForms) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"sprite = [3, 4]", "sprite = {x = 3, y = 4}"},
      {"sprite = [3, 4]", "[sprite]\nx = 3\ny = 4"},
      {"sprite = [3, 4, 5]", "sprite = [3, 4]"},
      {"sprite = {x = 3, y = 4, z = \"ignored\"}", "sprite = [3, 4]"},
      {"size = [2, 3, 9]", "size = [2, 3]"},
      {"edible = [30]", "edible = {nutrition = 30.0}"},
      {"edible = [30, 48, \"extra\"]", "edible = {nutrition = 30, perishable_hours = 48, other = [1]}"},
      {"buildable = [[], 10, false, [0, 1], [5, 5], [1, 1]]",
       "buildable = {work_required = 10, door_offset = [0, 1], interior_size = [5, 5], portal_offset = [1, 1]}"},
      {"buildable = {work_required = 10, unknown = {deep = true}}", "buildable = {work_required = 10.0}"},
      {"plantable = [[[\"Seed\", 1]], 5]", "plantable = {requirements = [{type = \"Seed\", count = 1}], work_required = 5}"},
      {"growable = [50, [[1, 1], [2, 2, 9]]]", "growable = {max = 50, growth_sprites = [[1, 1], [2, 2]]}"},
      {"harvest_yields = [[\"B\", 1, 1]]", "[[harvest_yields]]\ntype = \"B\"\ncount = 1\nchance = 1.0"},
      {"movement_cost = [4]", "movement_cost = {cost = 4}"},
      {"item_stack = [0]", "item_stack = {max = 0}"},
      {"ignored_root_key = {any = [1, \"x\"]}", ""},
  };
  for (const auto& c : cases) {
    // Whole records are compared, so an ignored key that leaked into another field would show.
    // Both sides get the same added sprite when the row gives none, as in the last row, where the
    // second text is empty.
    EXPECT_EQ(plain_entity(with_head_and_sprite(c.a)), plain_entity(with_head_and_sprite(c.b))) << c.a << " vs " << c.b;
  }
}

// The length in an array error is the index of the first missing element that has no default, not
// the number of elements given. `buildable = []` reports 1, because requirements defaults and
// work_required at index 1 does not; `[[], 10]` reports 3, because creates_interior defaults and
// door_offset at index 3 does not. In table form door_offset may be absent. A TOML date gives a
// missing field rather than a wrong type.
TEST(EntityDefReader, RecordLevelFailures) {
  const struct {
    const char* rest;
    const char* text;
  } cases[] = {
      {"sprite2 = 1", ""},  // control: passes
      {"size = [1]", "invalid length 1, expected an array of length 2"},
      {"size = {w = 1}", "invalid type: map, expected an array of length 2"},
      {"edible = \"tasty\"", "invalid type: string \"tasty\", expected struct EdibleDef"},
      {"edible = 1979-05-27T07:32:00Z", "missing field `nutrition`"},
      {"edible = {perishable_hours = 3}", "missing field `nutrition`"},
      {"edible = []", "invalid length 0, expected struct EdibleDef with 2 elements"},
      {"leisure_item = []", "invalid length 0, expected struct LeisureItemDef with 1 element"},
      {"buildable = []", "invalid length 1, expected struct BuildableDef with 7 elements"},
      {"buildable = [[], 10]", "invalid length 3, expected struct BuildableDef with 7 elements"},
      {"buildable = [[], 10, true]", "invalid length 3, expected struct BuildableDef with 7 elements"},
      {"buildable = [[], 10, true, [0, 0]]", "invalid length 4, expected struct BuildableDef with 7 elements"},
      {"buildable = [[], 10, true, [0, 0], [1, 1]]", "invalid length 5, expected struct BuildableDef with 7 elements"},
      {"buildable = {drag_to_build = true}", "missing field `work_required`"},
      {"plantable = [[]]", "invalid length 1, expected struct PlantableDef with 3 elements"},
      {"growable = [1]", "invalid length 1, expected struct GrowableDef with 3 elements"},
      {"growable = {max = 1, growth_sprites = [[1]]}", "invalid length 1, expected an array of length 2"},
      {"growable = {max = 1, growth_sprites = [{x = 1, y = 1}]}", "invalid type: map, expected an array of length 2"},
      {"choppable = {work_required = 12.5}", "invalid type: floating point `12.5`, expected u32"},
      {"item_stack = {max = -1}", "invalid value: integer `-1`, expected u32"},
      {"harvest_yields = {type = \"B\"}", "invalid type: map, expected a sequence"},
      {"harvest_yields = [\"B\"]", "invalid type: string \"B\", expected struct ItemCount"},
      {"harvest_yields = [[\"B\"]]", "invalid length 1, expected struct ItemCount with 3 elements"},
      {"harvest_yields = [{type = \"B\", count = 2.0}]", "invalid type: floating point `2.0`, expected u32"},
      {"harvest_yields = [{type = \"B\"}]", "missing field `count`"},
      {"haulable = \"true\"", "invalid type: string \"true\", expected a boolean"},
      {"workshop = 3", "invalid type: integer `3`, expected a string"},
      // A present value is read before the missing key is noticed.
      {"render2 = 1\n[edible]\nperishable_hours = 1.5", "invalid type: floating point `1.5`, expected u32"},
      // Keys are case-sensitive.
      {"movement_cost = {Cost = 2}", "missing field `cost`"},
      // Non-finite floats are refused: a NaN or infinite rate or chance would poison every sum it enters.
      {"edible = {nutrition = nan}", "expected a finite f64"},
      {"harvest_yields = [{type = \"B\", count = 1, chance = inf}]", "expected a finite f32"},
  };
  for (const auto& c : cases) {
    const std::string error = entity_error(with_head(c.rest));
    // An empty expected text marks a row that must parse. It needs its own branch because find("")
    // matches in every string and would let an error pass.
    if (*c.text == '\0') {
      EXPECT_EQ(error, "") << c.rest;
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << c.rest << " gave: " << error;
      // rfind with position 0 can match only at the start, so a result of 0 means the message
      // begins with this prefix.
      EXPECT_EQ(error.rfind("bad entity TOML e.toml: TOML parse error at line ", 0), 0u) << error;
    }
  }
}

TEST(EntityDefReader, FirstBadValueInFileOrderWins) {
  // toml++ keeps keys sorted; the reader must still report the value that comes first in the file.
  const std::string error = entity_error(with_head("zz = 1\nmovement_cost = {cost = -1}\nblocking = 3\n"));
  // In sorted order `blocking` comes before `movement_cost`, so a reader that walked the keys as
  // stored would complain about the 3 instead of the -1. The unknown `zz` must not raise an error
  // at all.
  EXPECT_NE(error.find("invalid value: integer `-1`, expected u32"), std::string::npos) << error;
}

// The first two texts lack sprite as well as the key they name, so they also show that id and
// display_name are reported ahead of it. The order is that of the record, not of the file.
TEST(EntityDefReader, MissingRequiredKeysInRecordOrder) {
  EXPECT_NE(entity_error("render = [1, 1, 1]\ndisplay_name = \"x\"\n").find("missing field `id`"), std::string::npos);
  EXPECT_NE(entity_error("id = \"A\"\nrender = [1, 1, 1]\n").find("missing field `display_name`"), std::string::npos);
  EXPECT_NE(entity_error("id = \"A\"\ndisplay_name = \"x\"\nrender = [1, 1, 1]\n").find("missing field `sprite`"),
            std::string::npos);
}

TEST(EntityDefReader, ErrorNamesPositionAndKey) {
  const std::string error = entity_error(with_head("[buildable]\nwork_required = 1\nrequirements = [{type = \"Log\"}]\n"));
  EXPECT_EQ(error, "bad entity TOML e.toml: TOML parse error at line 7, column 17, key `buildable.requirements[0]`: "
                   "missing field `count`");
}

}  // namespace entity_def_test
}  // namespace ormela::registry
