/*
 * Loads whole data roots through `Registry::load` and checks the contents or the first error.
 * Small trees of definition files are written into a `TempDir`, and the last test loads the data
 * folder of the source tree instead. The stages run in a fixed order: read the entity files,
 * resolve inheritance, read recipes, read goals, then validate content. A load returns either a
 * registry or an error text, which `load_ok` and `load_error` unpack.
 */
#include "registry/registry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.hpp"

namespace ormela::registry {
namespace registry_test {

using registry::test::TempDir;

// `extra` goes after the top-level keys, so bare keys in it must come before any `[section]`
// header, or TOML would count them as part of that section.
std::string entity_file(const std::string& id, const std::string& extra = "") {
  return "id = \"" + id + "\"\ndisplay_name = \"" + id + "\"\nsprite = [1, 2]\nrender = [1, 1, 0]\n" + extra;
}

// `name` is separate from `id` so that two recipes sharing an id can be told apart.
std::string recipe_file(const std::string& id, const std::string& workshop, const std::string& name = "r") {
  return "id = \"" + id + "\"\nname = \"" + name + "\"\ninputs = []\noutputs = []\nwork_required = 1\nworkshops = [\"" +
         workshop + "\"]\n";
}

// `ADD_FAILURE` lets the function go on and return an empty registry, whereas an `ASSERT_` macro
// needs a function returning void. Callers must therefore cope with an empty registry after a
// failed load.
Registry load_ok(const std::filesystem::path& root) {
  RegistryLoadResult result = Registry::load(root);
  if (const auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::move(std::get<Registry>(result));
}

// Returns "" on a successful load, which the prefix checks in the callers then reject.
std::string load_error(const std::filesystem::path& root) {
  RegistryLoadResult result = Registry::load(root);
  const auto* error = std::get_if<std::string>(&result);
  return error != nullptr ? *error : "";
}

TEST(RegistryLoad, OnlyEntitiesFolderIsNeeded) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "entities");
  // A plain file in place of the recipes folder counts as no recipes, just like the missing goals
  // folder.
  dir.write("recipes", "a plain file");
  const Registry registry = load_ok(dir.path());
  EXPECT_TRUE(registry.entities.empty());
  EXPECT_TRUE(registry.recipes.empty());
  EXPECT_TRUE(registry.faction_goals.empty());
}

TEST(RegistryLoad, LaterFilesReplaceEarlierIdsAndRecipesAreAllKept) {
  TempDir dir;
  // Both this file and the next define `tree`. The later one takes its place whole: `haulable` is
  // set, and `blocking` falls back to false instead of being merged in.
  dir.write("entities/a.toml", entity_file("tree", "blocking = true\n"));
  dir.write("entities/b.toml", entity_file("tree", "haulable = true\n"));
  dir.write("entities/c.toml", "id = \"sapling\"\nextends = \"tree\"\n");
  dir.write("entities/notes.txt", "not toml at all [");
  dir.write("recipes/2.toml", recipe_file("planks", "Saw", "second"));
  // Written second but read first, as files are taken in name order. Recipes with the same id stay
  // side by side, and `find_recipe` returns the earlier one.
  dir.write("recipes/1.toml", recipe_file("planks", "Bench", "first"));
  dir.write("faction_goals/a.toml", "id = \"G\"\n[[directives]]\nkind = \"ensure_zone\"\nzone_type = \"Haul\"\n");
  // This G has no directives, so the empty list checked below shows that it replaced the first
  // goal rather than adding to it.
  dir.write("faction_goals/b.toml", "id = \"G\"\n");
  const Registry registry = load_ok(dir.path());
  ASSERT_EQ(registry.entities.size(), 2u);
  EXPECT_TRUE(registry.get("tree")->haulable);
  EXPECT_FALSE(registry.get("tree")->blocking);
  // The child inherits from the definition that replaced the first one.
  EXPECT_TRUE(registry.get("sapling")->haulable);
  ASSERT_EQ(registry.recipes.size(), 2u);
  EXPECT_EQ(registry.recipes[0].name, "first");
  EXPECT_EQ(registry.find_recipe("planks")->name, "first");
  ASSERT_NE(registry.faction_goal("G"), nullptr);
  EXPECT_TRUE(registry.faction_goal("G")->directives.empty());
}

TEST(RegistryLoad, Lookups) {
  TempDir dir;
  dir.write("entities/seed.toml", entity_file("Seed", "[plantable]\nwork_required = 1\n"));
  dir.write("entities/rock.toml", entity_file("Rock"));
  dir.write("entities/wall.toml",
            "id = \"Wall\"\ndisplay_name = \"Wall\"\nsprite = [4, 5]\nrender = [1, 2, 3]\n[buildable]\nwork_required = 1\n");
  const Registry registry = load_ok(dir.path());
  EXPECT_NE(registry.get("Rock"), nullptr);
  // Ids are matched with case.
  EXPECT_EQ(registry.get("rock"), nullptr);
  EXPECT_EQ(registry.find_recipe("none"), nullptr);
  EXPECT_EQ(registry.faction_goal("none"), nullptr);
  // One of the three entities has `[buildable]` and another `[plantable]`, so Rock must appear in
  // neither list.
  ASSERT_EQ(registry.buildables().size(), 1u);
  EXPECT_EQ(registry.buildables()[0]->id, "Wall");
  ASSERT_EQ(registry.plantables().size(), 1u);
  EXPECT_EQ(registry.plantables()[0]->id, "Seed");
  EXPECT_EQ(registry.sprite_render("Wall"), (std::pair{SpriteRef{4, 5}, RenderDef{1, 2, 3}}));
  EXPECT_EQ(registry.sprite_render("Nope"), std::nullopt);
}

TEST(RegistryLoad, ErrorPrecedence) {
  const std::string bad_entity = "id = 5\n";
  const std::string orphan = "id = \"orphan\"\nextends = \"missing\"\n";
  const std::string bad_recipe = "id = \"r\"\n";
  const std::string bad_goal = "directives = []\n";
  // `harvest_yields` has to stand before `[harvestable]` to remain a top-level key. The file
  // itself parses, so its mistake surfaces when content is validated, after the goal files are
  // read.
  const std::string unknown_yield = entity_file("E", "harvest_yields = [[\"Nothing\", 1]]\n[harvestable]\nwork_required = 1\n");
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    // A prefix is enough to tell which stage failed, and parse errors go on with a temporary path
    // that differs per run.
    std::string starts;
  } cases[] = {
      // Every entity file is read before inheritance is resolved.
      {{{"entities/a.toml", orphan}, {"entities/b.toml", bad_entity}}, "bad entity TOML "},
      // Inheritance comes before any recipe file.
      {{{"entities/a.toml", orphan}, {"recipes/a.toml", bad_recipe}}, "unknown entity id 'missing'"},
      {{{"entities/a.toml", entity_file("A")}, {"recipes/a.toml", bad_recipe}, {"faction_goals/a.toml", bad_goal}},
       "bad recipe TOML "},
      {{{"entities/a.toml", unknown_yield}, {"faction_goals/a.toml", bad_goal}}, "bad faction goal TOML "},
      {{{"entities/a.toml", unknown_yield}}, "entity 'E': harvest_yield 'Nothing' is not a known entity"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "entities");
    for (const auto& [name, text] : c.files) dir.write(name, text);
    const std::string error = load_error(dir.path());
    EXPECT_EQ(error.rfind(c.starts, 0), 0u) << "got: " << error;
  }
}

TEST(RegistryLoad, NonFiniteFloatsNameTheFile) {
  TempDir dir;
  // `nan` is legal TOML, so the parser lets it through and the refusal comes from decoding the
  // value.
  const auto file = dir.write("entities/food.toml", entity_file("Food", "[edible]\nnutrition = nan\n"));
  const std::string error = load_error(dir.path());
  EXPECT_EQ(error.rfind("bad entity TOML " + file.string() + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("expected a finite f64"), std::string::npos) << error;
}

TEST(RegistryLoad, UnlistableFolderFails) {
  // Exhausting file descriptors would also starve the sanitizers' own checks, so a folder without
  // read permission stands for the failure; the super-user is not stopped by permissions.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to the super-user";
  TempDir dir;
  const auto folder = dir.path() / "entities";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0);
  // The load has to happen while the mode is 0. The mode is put back before the check, so that
  // `TempDir` can list and remove the folder when the test ends.
  const std::string error = load_error(dir.path());
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(error.rfind("cannot read " + folder.string() + ": ", 0), 0u) << error;
}

TEST(BundledContent, LoadsWithoutErrorAndHasWhatTheGameSpawnsByName) {
  const Registry registry = load_ok(std::filesystem::path(ORMELA_SOURCE_DIR) / "data");
  for (const char* id : {"Tree", "TreeAlt2", "Rocks", "Flowers", "Apple", "Log", "Stone", "Berry", "BerrySeed",
                         "CarrotSeed", "CornSeed", "AppleSeed", "FlowerSeed", "Colonist", "InteriorWall", "Goblin",
                         "PlantedTree", "Workbench"}) {
    EXPECT_NE(registry.get(id), nullptr) << id;
  }
  for (const char* goal : {"FoodStockpile", "LogReserve", "WorkbenchInfrastructure", "PlankReserve"}) {
    EXPECT_NE(registry.faction_goal(goal), nullptr) << goal;
  }
  // After a failed load the registry is empty and `get` returns null for these ids, so going on
  // would dereference null pointers.
  if (registry.entities.empty()) return;
  EXPECT_TRUE(registry.get("Colonist")->is_pawn);
  EXPECT_FALSE(registry.get("Colonist")->hostile);
  EXPECT_TRUE(registry.get("Goblin")->is_pawn && registry.get("Goblin")->hostile);
  EXPECT_TRUE(registry.get("InteriorWall")->blocking);
  EXPECT_TRUE(registry.get("Tree")->blocking && registry.get("TreeAlt2")->blocking && registry.get("Rocks")->blocking);
  const EntityDef* planted = registry.get("PlantedTree");
  EXPECT_TRUE(planted->plantable && planted->growable);
  EXPECT_EQ(registry.get("Workbench")->workshop, "Workbench");
  // The game's features each have content to exercise them.
  const auto any = [&](auto&& pred) {
    return std::any_of(registry.entities.begin(), registry.entities.end(), [&](const auto& e) { return pred(e.second); });
  };
  EXPECT_TRUE(any([](const EntityDef& d) { return d.buildable && d.buildable->creates_interior; }));
  EXPECT_TRUE(any([](const EntityDef& d) { return d.buildable && d.buildable->portal_offset; }));
  // Both sections must sit on the same entity; two entities with one each would not pass.
  EXPECT_TRUE(any([](const EntityDef& d) { return d.sleepable && d.buildable; }));
  EXPECT_TRUE(any([](const EntityDef& d) { return d.plantable && d.growable && d.harvestable; }));
  EXPECT_TRUE(any([](const EntityDef& d) { return d.edible && d.edible->perishable_hours; }));
  EXPECT_TRUE(any([](const EntityDef& d) { return d.leisure_item.has_value(); }));
  // Validation does not check the workshop names in recipes, so this catches a rename that would
  // leave the Workbench without a recipe.
  EXPECT_TRUE(std::any_of(registry.recipes.begin(), registry.recipes.end(), [](const RecipeDef& r) {
    return std::find(r.workshops.begin(), r.workshops.end(), "Workbench") != r.workshops.end();
  }));
}

}  // namespace registry_test
}  // namespace ormela::registry
