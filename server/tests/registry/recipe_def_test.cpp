/*
 * Parses recipe TOML from strings and checks the resulting record, the order in which absent keys
 * are reported and the wording for bad values. The failure tests derive their input from one valid
 * text, `kFullRecipe`, by cutting lines off its end or swapping a fragment, so an edit to that
 * text can break them.
 */
#include "registry/recipe_def.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ormela::registry {
namespace recipe_def_test {

constexpr std::string_view kFullRecipe = R"(
id = "planks"
name = "Saw planks"
inputs = [{type = "Log", count = 1}]
outputs = [["Plank", 4]]
work_required = 30
workshops = ["Workbench"]
)";

TEST(RecipeReader, ReadsEveryKey) {
  const RecipeDef recipe = parse_recipe_toml(kFullRecipe, "r.toml");
  // The input is written as a table and the output as an array, and both become an `ItemCount`
  // with its third member empty.
  EXPECT_EQ(recipe, (RecipeDef{"planks", "Saw planks", {{"Log", 1, std::nullopt}}, {{"Plank", 4, std::nullopt}}, 30.0,
                               {"Workbench"}}));
}

TEST(RecipeReader, EmptyListsRead) {
  const RecipeDef recipe =
      parse_recipe_toml("id = \"x\"\nname = \"x\"\ninputs = []\noutputs = []\nwork_required = 1.5\nworkshops = []\n", "r.toml");
  EXPECT_TRUE(recipe.inputs.empty());
  EXPECT_TRUE(recipe.workshops.empty());
  EXPECT_DOUBLE_EQ(recipe.work_required, 1.5);
}

TEST(RecipeReader, EachRequiredKeyIsReportedInRecordOrder) {
  // The order must match both the lines of `kFullRecipe` and the order in which the reader looks
  // for fields.
  const char* keys[] = {"id", "name", "inputs", "outputs", "work_required", "workshops"};
  for (const char* key : keys) {
    // Drop the line of `key` and every later key: the first missing one is `key`.
    std::string text;
    bool dropping = false;
    for (std::string_view rest = kFullRecipe; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // `dropping` is not reset within a pass, so for "outputs" the text keeps `id`, `name` and
      // `inputs` and loses the rest.
      if (line.starts_with(std::string(key) + " =")) dropping = true;
      if (!dropping) text += std::string(line) + "\n";
    }
    const std::string error = test::load_error_of([&] { parse_recipe_toml(text, "r.toml"); });
    EXPECT_NE(error.find(std::string("missing field `") + key + "`"), std::string::npos) << error;
    EXPECT_EQ(error.rfind("bad recipe TOML r.toml: ", 0), 0u) << error;
  }
}

TEST(RecipeReader, BadValues) {
  const struct {
    const char* replace;
    const char* with;
    const char* text;
  } cases[] = {
      {"work_required = 30", "work_required = \"30\"", "invalid type: string \"30\", expected f64"},
      {"work_required = 30", "work_required = nan", "expected a finite f64"},
      {"workshops = [\"Workbench\"]", "workshops = \"Workbench\"", "invalid type: string \"Workbench\", expected a sequence"},
      {"workshops = [\"Workbench\"]", "workshops = [1]", "invalid type: integer `1`, expected a string"},
      {"outputs = [[\"Plank\", 4]]", "outputs = [[\"Plank\"]]", "invalid length 1, expected struct ItemCount with 3 elements"},
      {"id = \"planks\"", "id = \"planks\"\nid = \"again\"", "bad recipe TOML r.toml: TOML parse error at line 3"},
  };
  for (const auto& c : cases) {
    std::string text(kFullRecipe);
    // The fragment must occur word for word in `kFullRecipe`: otherwise `find` gives `npos` and
    // `std::string::replace` throws `std::out_of_range`.
    text.replace(text.find(c.replace), std::string_view(c.replace).size(), c.with);
    const std::string error = test::load_error_of([&] { parse_recipe_toml(text, "r.toml"); });
    EXPECT_NE(error.find(c.text), std::string::npos) << c.with << " gave: " << error;
  }
}

}  // namespace recipe_def_test
}  // namespace ormela::registry
