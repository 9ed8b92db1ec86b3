/*
 * Reads goal definitions from TOML text held in memory and checks what comes out and how refusals
 * are worded. Success cases go through `goal` and compare records or single fields; failure cases
 * go through `goal_error`, which turns the thrown `LoadError` into its message. Directives and
 * sensors are tried in two forms, as tables with keys and as arrays whose values go by position,
 * and both lead to the same record types.
 */
#include "registry/goal_def.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ormela::registry {
namespace goal_def_test {

GoalDef goal(std::string_view text) { return parse_goal_toml(text, "g.toml"); }

// Gives "" when the text parses, so a case that wrongly succeeds fails the search for its expected
// words.
std::string goal_error(std::string_view text) {
  return test::load_error_of([&] { parse_goal_toml(text, "g.toml"); });
}

TEST(GoalReader, OnlyIdGivesNoDirectives) { EXPECT_EQ(goal("id = \"G\"\n"), (GoalDef{"G", {}})); }

TEST(GoalReader, ReadsEveryDirectiveAndSensorKey) {
  const GoalDef g = goal(R"(
id = "G"
[[directives]]
kind = "ensure_crop"
zone_type = "Harvest"
placement = "farm_plot"
size = [4, 3]
plant = "Berry"
plot_size = [5, 5, 99]
max_plants = 9
gate = "always"
designation = "Chop"
radius = -3
max_targets = 6
building = "Hut"
recipe = "planks"
workshop = "Workbench"
gate_mode = "any"
misspelt_gate_mode = "all"
[[directives.sensors]]
kind = "stockpile_count"
item = "Log"
target = 20
[[directives.sensors]]
kind = "built_count"
building = "Hut"
)");
  ASSERT_EQ(g.directives.size(), 1u);
  const DirectiveDef& d = g.directives[0];
  // `plot_size` is written with three numbers and keeps the first two, the misspelt key leaves no
  // trace, and the second sensor has no `target` and so gets 0.
  DirectiveDef expected{"ensure_crop", "Harvest", "farm_plot", U32Pair{4, 3}, "Berry", U32Pair{5, 5}, 9u, "always",
                        "Chop", -3, 6u, "Hut", "planks", "Workbench", "any",
                        {{"stockpile_count", "Log", std::nullopt, 20}, {"built_count", std::nullopt, "Hut", 0}}};
  EXPECT_EQ(d, expected);
}

TEST(GoalReader, PositionalDirectivesAndSensors) {
  // Positional values follow the field order of `DirectiveDef`, so "Stockpile" lands in
  // `zone_type` and the 2 after "Chop" in `radius`. The 17th value and the sensor's fifth are
  // surplus and are dropped.
  const GoalDef g = goal(R"(
id = "G"
directives = [
  ["ensure_build"],
  ["ensure_zone", "Stockpile", "near_camp", [4, 4], "x", [1, 1], 1, "always", "Chop", 2, 3, "B", "r", "w", "all", [["built_count", "i", "b", 4, "extra"]], "extra"],
  {kind = "ensure_craft", sensors = [["stockpile_count"]]},
]
)");
  ASSERT_EQ(g.directives.size(), 3u);
  // An array may stop after its first value; the other fields then keep their defaults.
  DirectiveDef only_kind;
  only_kind.kind = "ensure_build";
  EXPECT_EQ(g.directives[0], only_kind);
  EXPECT_EQ(g.directives[1].zone_type, "Stockpile");
  EXPECT_EQ(g.directives[1].radius, 2);
  EXPECT_EQ(g.directives[1].gate_mode, "all");
  EXPECT_EQ(g.directives[1].sensors, (std::vector<SensorDef>{{"built_count", "i", "b", 4}}));
  EXPECT_EQ(g.directives[2].sensors, (std::vector<SensorDef>{{"stockpile_count", std::nullopt, std::nullopt, 0}}));
}

TEST(GoalReader, Failures) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"directives = []\n", "missing field `id`"},
      {"id = \"G\"\ndirectives = [[]]\n", "invalid length 0, expected struct DirectiveDef with 16 elements"},
      {"id = \"G\"\ndirectives = [\"ensure_build\"]\n", "invalid type: string \"ensure_build\", expected struct DirectiveDef"},
      {"id = \"G\"\ndirectives = {kind = \"x\"}\n", "invalid type: map, expected a sequence"},
      {"id = \"G\"\n[[directives]]\nplant = \"x\"\n", "missing field `kind`"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\nradius = 2.5\n", "invalid type: floating point `2.5`, expected i32"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\nmax_plants = -1\n", "invalid value: integer `-1`, expected u32"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\nsize = [4]\n", "invalid length 1, expected an array of length 2"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\nsensors = [[]]\n", "invalid length 0, expected struct SensorDef with 4 elements"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\n[[directives.sensors]]\nkind = \"s\"\ntarget = -1\n",
       "invalid value: integer `-1`, expected u32"},
      {"id = \"G\"\n[[directives]]\nkind = \"k\"\n[[directives.sensors]]\ntarget = 1\n", "missing field `kind`"},
  };
  for (const auto& c : cases) {
    const std::string error = goal_error(c.text);
    // The position stands between the prefix and the cause, so the cause is searched for anywhere
    // while the prefix must start at offset 0.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(error.rfind("bad faction goal TOML g.toml: TOML parse error", 0), 0u) << error;
  }
}

}  // namespace goal_def_test
}  // namespace ormela::registry
