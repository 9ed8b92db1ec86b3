#include "content_blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormela::gameplay_doc {
namespace content_blocks_test {

registry::EntityDef def_of(std::string id, std::string name) {
  registry::EntityDef def;
  def.id = std::move(id);
  def.display_name = std::move(name);
  def.render = {1, 1, 1};
  return def;
}

void add(registry::Registry& registry, registry::EntityDef def) {
  std::string id = def.id;
  registry.entities.insert_or_assign(std::move(id), std::move(def));
}

// A small world of content: one definition for each table, and one goal.
registry::Registry small_registry() {
  registry::Registry registry;
  registry::EntityDef berry = def_of("Berry", "Berries");
  berry.haulable = true;
  berry.edible = registry::EdibleDef{10.0, 24};
  berry.item_stack = registry::ItemStackDef{30};
  add(registry, berry);

  registry::EntityDef bush = def_of("BerryBush", "Berry Bush");
  bush.plantable = registry::PlantableDef{{{"BerrySeed", 1, std::nullopt}}, 20.0, false};
  bush.growable = registry::GrowableDef{4.0, {{0, 9}, {1, 9}, {2, 9}}, 1};
  bush.harvestable = registry::HarvestableDef{15};
  bush.harvest_yields = {{"Berry", 4, std::nullopt}, {"BerrySeed", 1, 0.5F}};
  add(registry, bush);

  registry::EntityDef carrot = def_of("CarrotPlant", "Carrots");
  carrot.plantable = registry::PlantableDef{{{"BerrySeed", 1, std::nullopt}}, 15.0, true};
  carrot.growable = registry::GrowableDef{5.0, {{0, 10}, {1, 10}}, std::nullopt};
  carrot.harvestable = registry::HarvestableDef{10};
  carrot.harvest_yields = {{"Berry", 2, std::nullopt}};
  add(registry, carrot);

  registry::EntityDef seed = def_of("BerrySeed", "Berry Seeds");
  seed.haulable = true;
  seed.item_stack = registry::ItemStackDef{50};
  add(registry, seed);

  registry::EntityDef rocks = def_of("Rocks", "Rocks");
  rocks.blocking = true;
  rocks.mineable = registry::MineableDef{80};
  rocks.mine_yields = {{"BerrySeed", 2, std::nullopt}};
  add(registry, rocks);

  registry::EntityDef bench = def_of("Workbench", "Workbench");
  bench.size = U32Pair{2, 1};
  bench.workshop = "Workbench";
  bench.blocking = true;
  bench.buildable = registry::BuildableDef{
      {{"BerrySeed", 4, std::nullopt}}, 60.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  add(registry, bench);

  registry::EntityDef colonist = def_of("Colonist", "Colonist");
  colonist.is_pawn = true;
  colonist.disposition = "Brave";
  add(registry, colonist);

  registry::DirectiveDef crop;
  crop.kind = "ensure_crop";
  crop.plant = "BerryBush";
  crop.placement = "in_harvest_zone";
  crop.plot_size = U32Pair{6, 6};
  crop.max_plants = 12;
  crop.sensors = {registry::SensorDef{"stockpile_count", std::nullopt, std::nullopt, 20}};
  registry::DirectiveDef haul;
  haul.kind = "ensure_zone";
  haul.zone_type = "Haul";
  haul.placement = "map_wide";
  registry.faction_goals.insert_or_assign("Food", registry::GoalDef{"Food", {crop, haul}});
  return registry;
}

std::string all_text(const std::vector<protocol_doc::GeneratedBlock>& blocks) {
  std::string out;
  for (const protocol_doc::GeneratedBlock& block : blocks) out += block.text;
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& fragment) {
  std::size_t count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

TEST(ContentBlocks, GrowthTimesCountWholeGrowthRuns) {
  struct Case {
    double from;
    double max;
    std::uint64_t ticks;
  };
  const Case cases[] = {
      {0.0, 4.0, 800},   // eight runs of 0.5
      {2.0, 4.0, 400},   // a bush sent back to the middle of its growth
      {1.5, 4.0, 500},   // 2.5 to go
      {0.0, 0.3, 100},   // less than one run still takes one
      {4.0, 4.0, 0},     // ripe already
      {5.0, 4.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ticks_to_grow(c.from, c.max), c.ticks) << c.from << " of " << c.max;
  EXPECT_EQ(ticks_text(800), "800 ticks (4 h)");
  EXPECT_EQ(ticks_text(300), "300 ticks (1.5 h)");
}

TEST(ContentBlocks, PlantRowsGiveRipeningRegrowthAndYields) {
  const std::string text = all_text(content_blocks(small_registry()));
  // Three stages, the bush drops back to the middle of its second one (growth 2 of 4).
  EXPECT_NE(text.find("| `BerryBush` Berry Bush | 1 `BerrySeed` | 20 ticks | 800 ticks (4 h) | back to stage 2 of 3: "
                      "ripe again after 400 ticks (2 h) | 4 `Berry`, 1 `BerrySeed` (50%) | 15 ticks | - | - | - |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| `CarrotPlant` Carrots | 1 `BerrySeed` | 15 ticks | 1000 ticks (5 h) | from nothing: ripe "
                      "again after 1000 ticks (5 h) | 2 `Berry` | 10 ticks | - | - | drag to plant |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| `Berry` Berries | 10 | 24 h | 30 | of its kind spoiling within 400 ticks (2 h) of it |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| `Workbench` Workbench | 2×1 | 4 `BerrySeed` | 60 ticks | workshop `Workbench`; blocks "
                      "movement |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| `Food` | up to 12 `BerryBush` on a 6×6 farm plot in its Harvest zone (until met); a Haul "
                      "zone over the whole island | 20 units of food in its stockpiles |\n"),
            std::string::npos)
      << text;
}

// An item's row says what it goes into: plantings, buildings and recipes, each by id; a resource's
// row whether it blocks walking.
TEST(ContentBlocks, ItemRowsSayWhatTheItemIsForAndResourcesWhetherTheyBlock) {
  registry::Registry registry = small_registry();
  registry::EntityDef log = def_of("Log", "Log");
  log.haulable = true;
  log.item_stack = registry::ItemStackDef{25};
  add(registry, log);
  registry.recipes.push_back(registry::RecipeDef{
      "planks", "Saw planks", {{"Log", 1, std::nullopt}}, {{"BerrySeed", 4, std::nullopt}}, 30.0, {"Workbench"}});
  const std::string text = all_text(content_blocks(registry));
  EXPECT_NE(text.find("| `BerrySeed` Berry Seeds | 50 | plants `BerryBush`, `CarrotPlant`; builds `Workbench` |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| `Log` Log | 25 | recipe `planks` |\n"), std::string::npos) << text;
  // Resources that stand in the way say so.
  EXPECT_NE(text.find("| `Rocks` Rocks | mine, 80 ticks | 2 `BerrySeed` | blocks movement |\n"), std::string::npos)
      << text;
}

// Leisure spots come best first, each with the mood a relaxation gives and its score from a few
// distances: quality less the squared distance over 50.
TEST(ContentBlocks, LeisureRowsScoreEachSpotBestFirst) {
  registry::Registry registry = small_registry();
  registry::EntityDef wild = def_of("Wild", "Wild Flowers");
  wild.leisure_item = registry::LeisureItemDef{0.4};
  add(registry, wild);
  registry::EntityDef bed = def_of("Bed", "Flower Bed");
  bed.leisure_item = registry::LeisureItemDef{0.6};
  add(registry, bed);
  const std::string text = all_text(content_blocks(registry));
  const std::string best = "| `Bed` Flower Bed | 0.6 | +24 mood | 0.6 | 0.52 | 0.28 | -0.12 | -0.68 |\n";
  const std::string next = "| `Wild` Wild Flowers | 0.4 | +16 mood | 0.4 | 0.32 | 0.08 | -0.32 | -0.88 |\n";
  ASSERT_NE(text.find(best), std::string::npos) << text;
  EXPECT_NE(text.find(best + next), std::string::npos) << text;
}

// A building of crafted materials: whole recipe runs for what it needs, the workshop to build for
// them, and everything gathered, with the natural resources that give it.
TEST(ContentBlocks, CraftedBuildingsCountRecipeRunsTheWorkshopAndWhatIsGathered) {
  registry::Registry registry = small_registry();
  registry::EntityDef block = def_of("Block", "Block");
  block.haulable = true;
  add(registry, block);
  registry::EntityDef cutter = def_of("Cutter", "Cutter");
  cutter.workshop = "Cutter";
  cutter.buildable = registry::BuildableDef{
      {{"BerrySeed", 3, std::nullopt}}, 10.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  add(registry, cutter);
  registry::EntityDef gate = def_of("Gate", "Gate");
  gate.buildable = registry::BuildableDef{
      {{"Block", 5, std::nullopt}, {"Berry", 1, std::nullopt}}, 10.0, false, std::nullopt, std::nullopt, std::nullopt,
      false};
  add(registry, gate);
  // Two blocks a run from three seeds: five blocks take three runs.
  registry.recipes.push_back(registry::RecipeDef{
      "cut", "Cut", {{"BerrySeed", 3, std::nullopt}}, {{"Block", 2, std::nullopt}}, 10.0, {"Cutter"}});
  const std::string text = all_text(content_blocks(registry));
  EXPECT_NE(text.find("| `Gate` Gate | 5 `Block`, 1 `Berry` | 3 × `cut` at a `Cutter` (9 `BerrySeed`) | `Cutter`: 3 "
                      "`BerrySeed` | 12 `BerrySeed` (6 × `Rocks`); 1 `Berry` |\n"),
            std::string::npos)
      << text;
  // Buildings of gathered materials only have no row there.
  EXPECT_EQ(text.find("| `Workbench` Workbench | 4 `BerrySeed` |"), std::string::npos) << text;
}

// A designation directive says how many targets a pass it marks.
TEST(ContentBlocks, DesignationGoalsSayTheirCapAndRadius) {
  struct Case {
    std::uint32_t cap;
    std::string text;
  };
  const Case cases[] = {
      {1, "designates one Chop target a pass within 10 cells of the camp (until met)"},
      {3, "designates up to 3 Chop targets a pass within 10 cells of the camp (until met)"},
  };
  for (const Case& c : cases) {
    registry::Registry registry = small_registry();
    registry::DirectiveDef chop;
    chop.kind = "ensure_designation";
    chop.designation = "Chop";
    chop.radius = 10;
    chop.max_targets = c.cap;
    chop.sensors = {registry::SensorDef{"stockpile_count", std::string("Log"), std::nullopt, 30}};
    registry.faction_goals.insert_or_assign("Wood", registry::GoalDef{"Wood", {chop}});
    const std::string text = all_text(content_blocks(registry));
    EXPECT_NE(text.find("| `Wood` | " + c.text + " | 30 `Log` in its stockpiles |\n"), std::string::npos) << text;
  }
}

// Every definition is listed once, in one table, so none is left out and none is told twice.
TEST(ContentBlocks, EveryDefinitionHasExactlyOneRow) {
  const registry::Registry registry = small_registry();
  const std::string text = all_text(content_blocks(registry));
  for (const auto& [id, def] : registry.entities) {
    EXPECT_EQ(occurrences(text, "| `" + id + "` " + def.display_name + " |"), 1u) << id;
  }
}

}  // namespace content_blocks_test
}  // namespace ormela::gameplay_doc
