#include "faction/crops.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "directive_fixture.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::faction {
namespace crops_test {

using namespace testing;
using world::Entity;
using world::Rect;
using Cells = std::set<std::pair<std::int32_t, std::int32_t>>;

registry::DirectiveDef crop_of(std::string plant) {
  registry::DirectiveDef d = directive_of("ensure_crop");
  d.plant = std::move(plant);
  return d;
}

// The cells of the faction's planting sites in the area.
Cells planted_cells(const world::GameWorld& world, std::string_view area, std::string_view owner = "ana") {
  Cells out;
  world.ecs.each<BeingPlanted, Position>([&](Entity e, const BeingPlanted&, const Position& p) {
    if (p.area == area && owned_by(world, e, owner)) out.insert({p.x, p.y});
  });
  return out;
}

// The non-corridor cells of a plot, row by row.
std::vector<std::pair<std::int32_t, std::int32_t>> pattern(const Rect& plot) {
  const auto& [x, y, w, h] = plot;
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (std::int32_t r = 0; r < static_cast<std::int32_t>(h); ++r) {
    for (std::int32_t c = 0; c < static_cast<std::int32_t>(w); ++c) {
      if (r % 3 != 2 && c % 3 != 2) out.emplace_back(x + c, y + r);
    }
  }
  return out;
}

Cells first_of(const std::vector<std::pair<std::int32_t, std::int32_t>>& cells, std::size_t n) {
  return Cells(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(n, cells.size())));
}

TEST(EnsureCropTest, SowsTheFarmPlotInItsPatternAndCountsWhatLives) {
  DirectiveWorld w;
  const registry::DirectiveDef sapling = crop_of("Sapling");
  const WorkOrder first = w.run(sapling, 1, 1);
  const Rect plot{1, 1, 5, 5};
  EXPECT_EQ(first, done_with("ensure_crop:Sapling", "16/16 live (+16)"));
  EXPECT_EQ(planted_cells(w.world, kArea), first_of(pattern(plot), 16));
  EXPECT_EQ(w.world.ecs.get<PlannerState>(w.faction)->farm_plots,
            std::vector<FarmPlot>{(FarmPlot{std::string(kArea), "Sapling", plot})});
  EXPECT_NE(w.log.find("[game] Planting 'Sapling' at (1,1) in 'map_ana'\n[game] Planting 'Sapling' at (2,1)"),
            std::string::npos);
  EXPECT_TRUE(w.log.ends_with("[faction] 'ana' sowed 16 Sapling in farm plot (1, 1, 5, 5) (16/16)\n"));

  // The plot is full: nothing more, nothing logged.
  EXPECT_EQ(w.run(sapling, 8, 8), done_with("ensure_crop:Sapling", "16/16 live (+0)"));
  EXPECT_EQ(w.log, "");

  // What lives is counted afresh on every pass: a site that is no longer a planting frees its cell.
  std::optional<Entity> site;
  w.world.ecs.each<BeingPlanted, Position>([&](Entity e, const BeingPlanted&, const Position& p) {
    if (p.x == 4 && p.y == 4) site = e;
  });
  ASSERT_TRUE(site.has_value());
  w.world.ecs.remove<BeingPlanted>(*site);
  EXPECT_EQ(w.run(sapling, 8, 8), done_with("ensure_crop:Sapling", "16/16 live (+1)"));
  EXPECT_EQ(planted_cells(w.world, kArea), first_of(pattern(plot), 16));
}

TEST(EnsureCropTest, LiveCountAndLimits) {
  struct Case {
    std::string name;
    std::function<void(DirectiveWorld&, registry::DirectiveDef&)> setup;
    std::optional<CombinedSensorResult> sensors;
    std::string detail;
    std::size_t planted;  // the first cells of the pattern of (1, 1, 5, 5) that get planted
  };
  auto herb_of = [](std::string_view owner, std::int32_t x, std::int32_t y) {
    return [=](DirectiveWorld& w, registry::DirectiveDef&) {
      w.world.spawn_raw(Position{x, y, std::string(kArea)}, Growable{0.0, 1.0, 0, 1}, Owner{std::string(owner)});
    };
  };
  const std::vector<Case> cases = {
      {"max_plants", [](DirectiveWorld&, registry::DirectiveDef& d) { d.max_plants = 5; }, std::nullopt,
       "5/5 live (+5)", 5},
      {"a met gate plants nothing", [](DirectiveWorld&, registry::DirectiveDef&) {}, sensors_met(true),
       "0/16 live (+0)", 0},
      {"a gate of another text never stops", [](DirectiveWorld&, registry::DirectiveDef& d) { d.gate = "always"; },
       sensors_met(true), "16/16 live (+16)", 16},
      // A plant of the faction (here on a corridor cell) counts, whatever its kind; another
      // owner's neither counts nor keeps its cell.
      {"the faction's plants of any kind count", herb_of("ana", 3, 1), std::nullopt, "16/16 live (+15)", 15},
      {"another owner's plant does not count", herb_of("bob", 1, 1), std::nullopt, "16/16 live (+16)", 16},
      {"the plot size sets the default maximum",
       [](DirectiveWorld&, registry::DirectiveDef& d) {
         d.plot_size = U32Pair{4, 4};
       },
       std::nullopt, "9/9 live (+9)", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectiveWorld w;
    registry::DirectiveDef sapling = crop_of("Sapling");
    c.setup(w, sapling);
    EXPECT_EQ(w.run(sapling, 1, 1, c.sensors), done_with("ensure_crop:Sapling", c.detail));
    const auto [plot_w, plot_h] = sapling.plot_size.value_or(U32Pair{5, 5});
    const Rect plot{1, 1, plot_w, plot_h};
    EXPECT_EQ(planted_cells(w.world, kArea), first_of(pattern(plot), c.planted));
    // The plot is reserved whatever was planted.
    ASSERT_EQ(w.world.ecs.get<PlannerState>(w.faction)->farm_plots.size(), 1u);
  }
}

TEST(EnsureCropTest, PlotsAreReservedOncePerAreaAndPlant) {
  DirectiveWorld w;
  registry::Registry& registry = w.world.registry;
  registry::EntityDef herb = registry.entities.at("Sapling");
  herb.id = "Herb";
  registry.entities.emplace("Herb", herb);
  world::spawn_zone(w.world, kArea, 0, 0, 2, 2, ZoneType::Stockpile, false, w.faction);

  registry::DirectiveDef sapling = crop_of("Sapling");
  sapling.max_plants = 1;
  registry::DirectiveDef herbs = crop_of("Herb");
  herbs.max_plants = 1;
  w.run(sapling, 0, 0);
  w.run(herbs, 0, 0);
  // Farm plots are not excluded from the search: the second plot lies on the first, whose planting
  // counts as live there too.
  const std::vector<FarmPlot> expected = {FarmPlot{std::string(kArea), "Sapling", Rect{2, 0, 5, 5}},
                                          FarmPlot{std::string(kArea), "Herb", Rect{2, 0, 5, 5}}};
  EXPECT_EQ(w.world.ecs.get<PlannerState>(w.faction)->farm_plots, expected);
  EXPECT_EQ(planted_cells(w.world, kArea), (Cells{{2, 0}}));

  // Later passes use the reserved plot, whatever the anchor and the plot size say now.
  sapling.max_plants = 2;
  sapling.plot_size = U32Pair{2, 2};
  EXPECT_EQ(w.run(sapling, 9, 9), done_with("ensure_crop:Sapling", "2/2 live (+1)"));
  EXPECT_EQ(planted_cells(w.world, kArea), (Cells{{2, 0}, {3, 0}}));
  EXPECT_EQ(w.world.ecs.get<PlannerState>(w.faction)->farm_plots, expected);
}

TEST(EnsureCropTest, PlotsInsideAHarvestZoneOrWithoutAMap) {
  DirectiveWorld w;
  // No 5 x 5 rect fits in a 4 x 4 zone: the plot is the anchor clamped to the map, and only its
  // cells inside the zone are planted.
  world::spawn_zone(w.world, kArea, 2, 2, 4, 4, ZoneType::Harvest, false, w.faction);
  world::spawn_zone(w.world, kArea, 0, 0, 12, 2, ZoneType::Stockpile, false, w.faction);  // not in the way
  registry::DirectiveDef in_zone = crop_of("Sapling");
  in_zone.placement = "in_harvest_zone";
  EXPECT_EQ(w.run(in_zone, 9, 9), done_with("ensure_crop:Sapling", "0/16 live (+0)"));
  EXPECT_EQ(w.world.ecs.get<PlannerState>(w.faction)->farm_plots.back().rect, (Rect{7, 7, 5, 5}));
  EXPECT_EQ(planted_cells(w.world, kArea), Cells{});  // (7..11, 7..11) misses the zone entirely
  EXPECT_EQ(w.log, "");

  DirectiveWorld v;
  world::spawn_zone(v.world, kArea, 2, 2, 4, 4, ZoneType::Harvest, false, v.faction);
  EXPECT_EQ(v.run(in_zone, 3, 3), done_with("ensure_crop:Sapling", "4/16 live (+4)"));
  EXPECT_EQ(v.world.ecs.get<PlannerState>(v.faction)->farm_plots.back().rect, (Rect{3, 3, 5, 5}));
  EXPECT_EQ(planted_cells(v.world, kArea), (Cells{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));

  DirectiveWorld nowhere;
  nowhere.goal.area_id = "nowhere";
  EXPECT_EQ(nowhere.run(crop_of("Sapling"), 50, 50), done_with("ensure_crop:Sapling", "0/16 live (+0)"));
  EXPECT_EQ(nowhere.world.ecs.get<PlannerState>(nowhere.faction)->farm_plots.back(),
            (FarmPlot{"nowhere", "Sapling", Rect{43, 31, 5, 5}}));
}

TEST(EnsureCropTest, SowsTheForestryZoneAroundTheFactionsOtherZones) {
  DirectiveWorld w;
  world::spawn_zone(w.world, kArea, 1, 1, 5, 5, ZoneType::Forestry, false, w.faction);
  world::spawn_zone(w.world, kArea, 1, 1, 2, 1, ZoneType::Stockpile, false, w.faction);
  world::spawn_zone(w.world, kArea, 4, 1, 2, 1, ZoneType::Stockpile, false,
                    world::find_or_create_faction(w.world, "bob", "bob"));  // another owner's: sown over
  registry::DirectiveDef trees = crop_of("Sapling");
  trees.placement = "in_forestry_zone";
  trees.max_plants = 6;
  EXPECT_EQ(w.run(trees, 0, 0), done_with("ensure_crop:Sapling", "6/6 live (+6)"));
  EXPECT_EQ(planted_cells(w.world, kArea), (Cells{{4, 1}, {5, 1}, {1, 2}, {2, 2}, {4, 2}, {5, 2}}));
  EXPECT_TRUE(w.log.ends_with("[faction] 'ana' sowed 6 Sapling in forestry zone (1, 1, 5, 5) (6/6)\n"));
  // The plot is the zone: nothing is reserved.
  EXPECT_TRUE(w.world.ecs.get<PlannerState>(w.faction)->farm_plots.empty());

  trees.max_plants.reset();
  EXPECT_EQ(w.run(trees, 0, 0, sensors_met(true)), done_with("ensure_crop:Sapling", "6/16 live (+0)"));
  EXPECT_EQ(w.run(trees, 0, 0), done_with("ensure_crop:Sapling", "14/16 live (+8)"));
}

}  // namespace crops_test
}  // namespace ormela::faction
