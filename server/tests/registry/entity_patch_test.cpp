/*
 * Checks entity files that build on another entity: reading one gives an id, the parent's name and
 * a patch, and merge_entity lays that patch over a parent record to make the child. The parent is
 * built from plain TOML, so both readers take part. Error cases go through the same entity_error
 * helper as plain files, but expect stricter array lengths and a message marked `(extends)`.
 */
#include "registry/entity_patch.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace ormela::registry {
namespace entity_patch_test {

using test::entity_error;
using test::extends_file;
using test::plain_entity;

// The values differ from the defaults so that a merge can be seen: haulable is true so that false
// can clear it, and `buildable` has several fields set so that keeping any of them after a
// replacement would show.
EntityDef parent() {
  return plain_entity(R"(
id = "Parent"
display_name = "Parent"
sprite = [1, 1]
render = [2, 2, 1]
haulable = true
workshop = "Parent"
harvest_yields = [["Berry", 2]]
[edible]
nutrition = 10
perishable_hours = 5
[buildable]
requirements = [["Log", 4]]
work_required = 40
creates_interior = true
interior_size = [6, 6]
)");
}

TEST(ExtendsFileReader, OnlyIdAndExtendsGivesAnEmptyPatch) {
  const EntityExtendsFile file = extends_file("id = \"Child\"\nextends = \"Parent\"\n");
  EXPECT_EQ(file, (EntityExtendsFile{"Child", "Parent", {}}));
  EntityDef expected = parent();
  expected.id = "Child";
  // The id is passed beside the patch, so even an empty patch changes it. Everything else must
  // equal the parent.
  EXPECT_EQ(merge_entity(parent(), file.id, file.patch), expected);
}

TEST(ExtendsFileReader, PresentKeysReplaceWholeValues) {
  const EntityExtendsFile file = extends_file(R"(
extends = "Parent"
id = "Child"
haulable = false
harvest_yields = []
blockng = true
display_name = "Child"
[buildable]
work_required = 5
)");
  const EntityDef child = merge_entity(parent(), file.id, file.patch);
  EXPECT_EQ(child.id, "Child");
  EXPECT_EQ(child.display_name, "Child");
  EXPECT_FALSE(child.haulable);                // false clears the parent's flag
  EXPECT_FALSE(child.blocking);                // a misspelt key is dropped
  EXPECT_TRUE(child.harvest_yields.empty());   // an empty list clears
  // The section is replaced as a whole, not field by field. The child gives only work_required =
  // 5, so the parent's Log requirement, creates_interior and [6, 6] interior all fall back to
  // defaults.
  EXPECT_EQ(child.buildable, (BuildableDef{{}, 5.0, false, std::nullopt, std::nullopt, std::nullopt, false}));
  EXPECT_EQ(child.edible, parent().edible);    // absent keys keep the parent's value
  EXPECT_EQ(child.workshop, "Parent");
}

// Surplus elements are errors here, where a plain file drops them; arrays that are too short fail
// in both, with a different wording. A section must also be complete in itself: `buildable`
// without work_required fails and does not borrow the parent's value.
TEST(ExtendsFileReader, StrictArrayLengthsAndSectionRules) {
  const struct {
    const char* rest;
    const char* text;
  } cases[] = {
      {"sprite = [1, 2, 3]", "invalid length 3, expected 2 elements in sequence"},
      {"size = [1, 2, 3]", "invalid length 3, expected 2 elements in sequence"},
      {"size = [1]", "invalid length 1, expected an array of length 2"},
      {"edible = [1, 2, 3]", "invalid length 3, expected 2 elements in sequence"},
      {"leisure_item = [1, 2]", "invalid length 2, expected 1 element in sequence"},
      {"harvest_yields = [[\"B\", 1, 0.5, 9]]", "invalid length 4, expected 3 elements in sequence"},
      {"growable = {max = 1, growth_sprites = [[1, 2, 3]]}", "invalid length 3, expected 2 elements in sequence"},
      {"buildable = {work_required = 1, door_offset = [1, 2, 3]}", "invalid length 3, expected 2 elements in sequence"},
      {"buildable = {drag_to_build = true}", "missing field `work_required`"},
      {"render = [1, 1]", "invalid length 2, expected struct RenderDef with 3 elements"},
      {"haulable = 1", "invalid type: integer `1`, expected a boolean"},
      {"edible = {nutrition = inf}", "expected a finite f64"},
  };
  for (const auto& c : cases) {
    // No sprite, render or display_name is needed, since a patch may leave them to the parent.
    const std::string error = entity_error(std::string("id = \"C\"\nextends = \"P\"\n") + c.rest);
    EXPECT_NE(error.find(c.text), std::string::npos) << c.rest << " gave: " << error;
    EXPECT_EQ(error.rfind("bad entity TOML (extends) e.toml: TOML parse error", 0), 0u) << error;
  }
  // The same sprite in a plain file keeps its first two values.
  EXPECT_EQ(plain_entity("id = \"A\"\ndisplay_name = \"A\"\nsprite = [1, 2, 3]\nrender = [1, 1, 1]\n").sprite,
            (SpriteRef{1, 2}));
}

// Rows with `sprite = "bad"` hold a second error on purpose: the complaint about extends or id
// must come first. An extends equal to the id is refused because the entity would be its own
// parent.
TEST(ExtendsFileReader, IdAndExtendsChecks) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"extends = \"P\"\n", "bad entity TOML (extends) e.toml: TOML parse error at line 1, column 1: missing field `id`"},
      {"id = 5\nextends = \"P\"\n", "invalid type: integer `5`, expected a string"},
      {"id = \"A\"\nextends = 5\nsprite = \"bad\"\n", "entity TOML e.toml: extends must be a string"},
      {"id = \"A\"\nextends = \"\"\nsprite = \"bad\"\n", "entity TOML e.toml: extends must not be empty"},
      {"id = \"A\"\nextends = \"A\"\n", "entity TOML e.toml: extends cannot equal id ('A')"},
      // `id` and `extends` are read before any patch value, wherever they stand.
      {"sprite = \"bad\"\nextends = \"P\"\nid = 5\n", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const std::string error = entity_error(c.text);
    // Some rows give the full message and others only its end, so the text is searched for rather
    // than compared.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace entity_patch_test
}  // namespace ormela::registry
