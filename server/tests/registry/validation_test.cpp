/*
 * Runs `validate` and `validate_faction_goals` on registries built in code, with no files or TOML
 * involved. Each table case starts from the valid registry of `base`, applies its change, often
 * through `add` or `add_directive`, and compares the complete message, with "" standing for a
 * pass. Validation returns the first problem it meets, so several cases break two rules at once to
 * pin down which is checked first. Entities come before recipes, and recipes before goals.
 */
#include <gtest/gtest.h>

#include <functional>

#include "registry/registry.hpp"

namespace ormela::registry {
namespace validation_test {

// No optional section is set, so the result passes as a plain item that is neither buildable nor
// plantable.
EntityDef def(const std::string& id) {
  EntityDef d;
  d.id = id;
  d.display_name = id;
  return d;
}

// A small valid registry: an item, a building, a plant and a recipe.
Registry base() {
  Registry r;
  // `Log` has to exist because the wall's requirement and the first recipe both refer to it.
  r.entities.emplace("Log", def("Log"));
  EntityDef wall = def("Wall");
  // Values go by member order, so a new or moved member in `BuildableDef` means revising each of
  // these lists.
  wall.buildable = BuildableDef{{{"Log", 1, std::nullopt}}, 10.0, false, {}, {}, {}, false};
  r.entities.emplace("Wall", wall);
  EntityDef seed = def("Seed");
  seed.plantable = PlantableDef{{}, 5.0, false};
  r.entities.emplace("Seed", seed);
  // Two recipes share the id "planks" but list different workshops, Saw here and Bench below. The
  // craft cases rely on that pair.
  r.recipes.push_back(RecipeDef{"planks", "Planks", {{"Log", 1, std::nullopt}}, {{"Log", 2, std::nullopt}}, 1.0, {"Saw"}});
  r.recipes.push_back(RecipeDef{"planks", "Planks", {}, {}, 1.0, {"Bench"}});
  return r;
}

// `emplace` leaves an existing entry alone, so an id already in `base` would return the old
// definition unchanged.
EntityDef& add(Registry& r, const std::string& id) { return r.entities.emplace(id, def(id)).first->second; }

DirectiveDef& add_directive(Registry& r, const std::string& kind) {
  // The index operator creates goal G on the first call and finds it again later, so repeated
  // calls append to one goal.
  GoalDef& goal = r.faction_goals["G"];
  goal.id = "G";
  DirectiveDef d;
  d.kind = kind;
  goal.directives.push_back(d);
  // The reference points into a vector and can dangle once another directive is added, so finish
  // with it before the next call.
  return goal.directives.back();
}

SensorDef sensor(const std::string& kind, std::optional<std::string> item = {}, std::optional<std::string> building = {}) {
  return SensorDef{kind, std::move(item), std::move(building), 1};
}

ItemCount item(const std::string& type) { return {type, 1, std::nullopt}; }

// One row of a table test: `change` edits a fresh registry and `message` is the complete text
// expected from it.
struct Case {
  const char* name;
  std::function<void(Registry&)> change;
  const char* message;  // "" when the change passes
};

TEST(ContentValidation, BaseRegistryPasses) { EXPECT_EQ(base().validate(), std::nullopt); }

TEST(ContentValidation, EntityChecks) {
  // An unknown harvest yield is reported before the missing `[harvestable]`, but for chop yields
  // the missing `[choppable]` wins even when the name is unknown. With three growth sprites a
  // `post_harvest_stage` of 2 passes and 3 is refused, as the stage must be below the count.
  const Case cases[] = {
      {"stack max 1", [](Registry& r) { add(r, "E").item_stack = ItemStackDef{1}; }, ""},
      {"stack max 0", [](Registry& r) { add(r, "E").item_stack = ItemStackDef{0}; }, "entity 'E': item_stack.max must be >= 1"},
      {"both sections, unknown requirements too",
       [](Registry& r) {
         // Both requirement lists name an unknown entity too, so the expected text shows that the
         // clash of sections is looked at first.
         EntityDef& e = add(r, "E");
         e.buildable = BuildableDef{{item("Nope")}, 1.0, false, {}, {}, {}, false};
         e.plantable = PlantableDef{{item("Nope")}, 1.0, false};
       },
       "entity 'E': cannot have both buildable and plantable"},
      {"the largest interior", [](Registry& r) {
         // The limit itself is allowed; the next two cases go one past it, first in width and then
         // in height. Their messages spell out 64, so a change to `kMaxInteriorSide` needs a
         // change to those texts too.
         add(r, "E").buildable = BuildableDef{{}, 1.0, true, {}, U32Pair{kMaxInteriorSide, kMaxInteriorSide}, {}, false};
       }, ""},
      {"an interior wider than any layout a client can send", [](Registry& r) {
         add(r, "E").buildable = BuildableDef{{}, 1.0, true, {}, U32Pair{kMaxInteriorSide + 1, 8}, {}, false};
       }, "entity 'E': buildable.interior_size must be at most 64 cells a side"},
      {"an interior taller than any layout a client can send", [](Registry& r) {
         add(r, "E").buildable = BuildableDef{{}, 1.0, true, {}, U32Pair{8, kMaxInteriorSide + 1}, {}, false};
       }, "entity 'E': buildable.interior_size must be at most 64 cells a side"},
      {"unknown build requirement",
       [](Registry& r) { add(r, "E").buildable = BuildableDef{{item("Log"), item("Nope")}, 1.0, false, {}, {}, {}, false}; },
       "entity 'E': buildable requirement 'Nope' is not a known entity"},
      {"unknown plant requirement", [](Registry& r) { add(r, "E").plantable = PlantableDef{{item("nope")}, 1.0, false}; },
       "entity 'E': plantable requirement 'nope' is not a known entity"},
      {"no growth stages", [](Registry& r) { add(r, "E").growable = GrowableDef{1.0, {}, std::nullopt}; },
       "entity 'E': growable.growth_sprites must not be empty"},
      {"post harvest stage below count", [](Registry& r) { add(r, "E").growable = GrowableDef{1.0, {{0, 0}, {1, 0}, {2, 0}}, 2}; }, ""},
      {"post harvest stage at count", [](Registry& r) { add(r, "E").growable = GrowableDef{1.0, {{0, 0}, {1, 0}, {2, 0}}, 3}; },
       "entity 'E': growable.post_harvest_stage (3) must be < stage_count (3)"},
      {"unknown harvest yield before missing section", [](Registry& r) { add(r, "E").harvest_yields = {item("Nope")}; },
       "entity 'E': harvest_yield 'Nope' is not a known entity"},
      {"harvest yields without section", [](Registry& r) { add(r, "E").harvest_yields = {item("Log")}; },
       "entity 'E': harvest_yields require [harvestable] with work_required"},
      {"harvestable without yields", [](Registry& r) { add(r, "E").harvestable = HarvestableDef{1}; }, ""},
      {"chop yields without section, even when unknown", [](Registry& r) { add(r, "E").chop_yields = {item("Nope")}; },
       "entity 'E': chop_yields require [choppable] with work_required"},
      {"mine yields without section", [](Registry& r) { add(r, "E").mine_yields = {item("Log")}; },
       "entity 'E': mine_yields require [mineable] with work_required"},
      {"unknown chop yield",
       [](Registry& r) {
         EntityDef& e = add(r, "E");
         // Without this section the missing `[choppable]` would be reported instead of the unknown
         // yield.
         e.choppable = ChoppableDef{1};
         e.chop_yields = {item("Log"), item("Nope")};
       },
       "entity 'E': chop_yield 'Nope' is not a known entity"},
      {"unknown mine yield",
       [](Registry& r) {
         EntityDef& e = add(r, "E");
         e.mineable = MineableDef{1};
         // Lower case "log" is not the entity "Log", as ids are compared with case.
         e.mine_yields = {item("log")};
       },
       "entity 'E': mine_yield 'log' is not a known entity"},
      {"recipe input", [](Registry& r) { r.recipes[1].inputs = {item("Nope")}; }, "recipe 'planks': input 'Nope' is not a known entity"},
      {"recipe output", [](Registry& r) { r.recipes[0].outputs = {item("Log"), item("Nope")}; },
       "recipe 'planks': output 'Nope' is not a known entity"},
      {"recipe workshops are not checked", [](Registry& r) { r.recipes[0].workshops = {"Nothing"}; }, ""},
  };
  for (const Case& c : cases) {
    // A new registry per case keeps one change from reaching the next.
    Registry r = base();
    c.change(r);
    // `value_or("")` maps a pass to "", so a row with an empty message requires that no error is
    // returned.
    EXPECT_EQ(r.validate().value_or(""), c.message) << c.name;
  }
}

TEST(ContentValidation, GoalChecks) {
  // Many rows leave out a field their kind requires, such as `building`, and still expect a gate,
  // sensor or placement message: those checks come before the ones tied to the kind. The spelling
  // of `gate` is the exception and is checked last.
  const Case cases[] = {
      {"empty goal", [](Registry& r) { r.faction_goals["G"].id = "G"; }, ""},
      {"unknown kind", [](Registry& r) { add_directive(r, "ensure_party"); }, "faction goal 'G': unknown directive kind 'ensure_party'"},
      {"gate without sensors before gate word",
       [](Registry& r) { add_directive(r, "ensure_build").gate = "sometimes"; },
       "faction goal 'G': directive 'ensure_build' has gate but no sensors"},
      {"bad gate mode",
       [](Registry& r) { add_directive(r, "ensure_build").gate_mode = "most"; }, "faction goal 'G': unknown gate_mode 'most'"},
      {"unknown sensor kind",
       [](Registry& r) { add_directive(r, "ensure_build").sensors = {sensor("mood")}; }, "faction goal 'G': unknown sensor kind 'mood'"},
      {"stockpile sensor without item counts edibles",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_build");
         d.building = "Wall";
         // A sensor with no item is accepted, and "Edible" passes as a tag although no entity has
         // that name. The next row shows that lower case "edible" does not.
         d.sensors = {sensor("stockpile_count"), sensor("stockpile_count", "Edible")};
       },
       ""},
      {"stockpile sensor item unknown",
       [](Registry& r) { add_directive(r, "ensure_build").sensors = {sensor("stockpile_count", "edible")}; },
       "faction goal 'G': sensor item 'edible' is neither the 'Edible' tag nor a known entity"},
      {"built_count without building",
       [](Registry& r) { add_directive(r, "ensure_build").sensors = {sensor("built_count")}; },
       "faction goal 'G': built_count requires building"},
      {"built_count unknown building",
       [](Registry& r) { add_directive(r, "ensure_build").sensors = {sensor("built_count", {}, "Tower")}; },
       "faction goal 'G': built_count building 'Tower' is not a known entity"},
      {"built_count not buildable",
       [](Registry& r) { add_directive(r, "ensure_build").sensors = {sensor("built_count", {}, "Log")}; },
       "faction goal 'G': built_count building 'Log' is not buildable"},
      {"unknown placement on any kind",
       [](Registry& r) { add_directive(r, "ensure_zone").placement = "moon"; }, "faction goal 'G': unknown placement 'moon'"},
      {"zone without type", [](Registry& r) { add_directive(r, "ensure_zone"); }, "faction goal 'G': ensure_zone requires zone_type"},
      {"zone type unknown", [](Registry& r) { add_directive(r, "ensure_zone").zone_type = "harvest"; },
       "faction goal 'G': unknown zone_type 'harvest'"},
      {"zone ok", [](Registry& r) { add_directive(r, "ensure_zone").zone_type = "Forestry"; }, ""},
      {"crop without plant", [](Registry& r) { add_directive(r, "ensure_crop"); }, "faction goal 'G': ensure_crop requires plant"},
      {"crop plant unknown", [](Registry& r) { add_directive(r, "ensure_crop").plant = "Rose"; },
       "faction goal 'G': ensure_crop plant 'Rose' is not a known entity"},
      {"crop plant not plantable", [](Registry& r) { add_directive(r, "ensure_crop").plant = "Wall"; },
       "faction goal 'G': ensure_crop plant 'Wall' is not plantable"},
      {"crop without placement", [](Registry& r) { add_directive(r, "ensure_crop").plant = "Seed"; },
       "faction goal 'G': ensure_crop requires placement"},
      {"crop placement near camp",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_crop");
         d.plant = "Seed";
         // `near_camp` is a known placement, unlike "moon", but not one that a crop may use.
         d.placement = "near_camp";
       },
       "faction goal 'G': ensure_crop placement 'near_camp' must be farm_plot, in_harvest_zone, or in_forestry_zone"},
      {"crop ok",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_crop");
         d.plant = "Seed";
         d.placement = "in_forestry_zone";
       },
       ""},
      {"designation missing", [](Registry& r) { add_directive(r, "ensure_designation"); },
       "faction goal 'G': ensure_designation requires designation"},
      {"designation Harvest refused", [](Registry& r) { add_directive(r, "ensure_designation").designation = "Harvest"; },
       "faction goal 'G': unknown designation 'Harvest'"},
      {"designation without radius", [](Registry& r) { add_directive(r, "ensure_designation").designation = "Mine"; },
       "faction goal 'G': ensure_designation requires radius"},
      {"build without building", [](Registry& r) { add_directive(r, "ensure_build"); }, "faction goal 'G': ensure_build requires building"},
      {"build unknown", [](Registry& r) { add_directive(r, "ensure_build").building = "Tower"; },
       "faction goal 'G': ensure_build building 'Tower' is not a known entity"},
      {"build not buildable", [](Registry& r) { add_directive(r, "ensure_build").building = "Seed"; },
       "faction goal 'G': ensure_build building 'Seed' is not buildable"},
      {"craft without recipe", [](Registry& r) { add_directive(r, "ensure_craft"); }, "faction goal 'G': ensure_craft requires recipe"},
      {"craft recipe unknown", [](Registry& r) { add_directive(r, "ensure_craft").recipe = "bread"; },
       "faction goal 'G': ensure_craft recipe 'bread' is not known"},
      {"craft without workshop", [](Registry& r) { add_directive(r, "ensure_craft").recipe = "planks"; },
       "faction goal 'G': ensure_craft requires workshop"},
      {"craft workshop not listed",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_craft");
         d.recipe = "planks";
         // Neither of the two "planks" recipes lists Oven.
         d.workshop = "Oven";
       },
       "faction goal 'G': recipe 'planks' does not list workshop 'Oven'"},
      {"craft workshop listed by the second recipe of that id",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_craft");
         d.recipe = "planks";
         // The first "planks" recipe lists Saw alone, so the check must look past it to the second
         // one with this id.
         d.workshop = "Bench";
       },
       ""},
      {"gate word checked last",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_build");
         d.gate = "sometimes";
         // The sensor gets the directive past the "gate but no sensors" check. What is left is a
         // missing building and a bad gate word, and the building is reported.
         d.sensors = {sensor("built_count", {}, "Wall")};
       },
       "faction goal 'G': ensure_build requires building"},
      {"unknown gate",
       [](Registry& r) {
         DirectiveDef& d = add_directive(r, "ensure_build");
         d.building = "Wall";
         d.gate = "sometimes";
         // With a valid building and sensor in place, the gate word is the one thing left to
         // refuse.
         d.sensors = {sensor("built_count", {}, "Wall")};
       },
       "faction goal 'G': unknown gate 'sometimes'"},
      {"second directive checked after the first passes",
       [](Registry& r) {
         // This directive is complete and passes, so the message has to come from the second,
         // which has no zone type.
         add_directive(r, "ensure_zone").zone_type = "Haul";
         add_directive(r, "ensure_zone");
       },
       "faction goal 'G': ensure_zone requires zone_type"},
  };
  for (const Case& c : cases) {
    Registry r = base();
    c.change(r);
    EXPECT_EQ(r.validate().value_or(""), c.message) << c.name;
    // Entities and recipes are valid in these rows, so the full run gets as far as the goals and
    // must agree with the goals-only run.
    EXPECT_EQ(r.validate_faction_goals().value_or(""), c.message) << c.name;
  }
}

TEST(ContentValidation, EntitiesAreCheckedBeforeRecipesAndGoals) {
  Registry r = base();
  // Plants one fault per stage: an entity here, then a recipe, then a goal. A run stops at the
  // first it meets, so removing E uncovers the recipe's fault, and the goal's is reported by
  // neither call.
  add(r, "E").mine_yields = {item("Log")};
  r.recipes[0].inputs = {item("Nope")};
  add_directive(r, "nonsense");
  EXPECT_EQ(r.validate(), "entity 'E': mine_yields require [mineable] with work_required");
  r.entities.erase("E");
  EXPECT_EQ(r.validate(), "recipe 'planks': input 'Nope' is not a known entity");
}

}  // namespace validation_test
}  // namespace ormela::registry
