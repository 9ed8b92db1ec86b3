/*
 * Checks when a construction or planting site counts as complete, and what a run of
 * blueprint_system does with complete and incomplete sites. The first test puts a table of cases
 * through site_complete. The second sets up four sites in a small world, runs the system twice,
 * and judges it by the exact log text and by the components the entities are left with.
 */
#include "systems/blueprint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../support/stderr_capture.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace blueprint_test {

using world::Entity;
using world::GameWorld;

// Every ordered comparison with NaN is false, so the result depends on which way round a check is
// written; the two cases using it require such a site to stay incomplete.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(BlueprintTest, ASiteIsCompleteWithAllItsWorkDoneAndNoUnitStillNeeded) {
  const MaterialCount one_log{EntityType("Log"), 1};
  const MaterialCount no_log{EntityType("Log"), 0};
  const MaterialCount no_stone{EntityType("Stone"), 0};
  struct Case {
    std::string name;
    double work_done;
    double work_required;
    std::vector<MaterialCount> needed;
    bool complete;
  };
  // The row of 0 placed ahead of the missing log fails a check that looks only at the first row or
  // only at whether the list is empty.
  const std::vector<Case> cases = {
      {"work done, nothing needed", 10.0, 10.0, {}, true},
      {"more than the work", 10.5, 10.0, {}, true},
      {"a little work missing", 9.99, 10.0, {}, false},
      {"a unit missing", 10.0, 10.0, {one_log}, false},
      {"a unit missing behind a row of 0", 10.0, 10.0, {no_stone, one_log}, false},
      {"rows of 0 ask for nothing", 10.0, 10.0, {no_log, no_stone}, true},
      {"no work required", 0.0, 0.0, {}, true},
      {"work done not a number", kNaN, 10.0, {}, false},
      {"work required not a number", 10.0, kNaN, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_complete(c.work_done, c.work_required, c.needed), c.complete) << c.name;
  }
}

// The display name equals the id, so a log line reads the same whichever of the two it prints.
registry::EntityDef def_of(std::string id) {
  registry::EntityDef def;
  def.id = id;
  def.display_name = id;
  def.render = {1, 1, 1};
  return def;
}

registry::Registry content() {
  registry::Registry registry;
  registry::EntityDef wall = def_of("Wall");
  // The work figures are what the sites below are measured against: a wall needs 10.0 and a bush
  // 5.0, so a bush at 4.0 stays unfinished.
  wall.buildable =
      registry::BuildableDef{{{"Log", 2, std::nullopt}}, 10.0, false, std::nullopt, std::nullopt, std::nullopt, false};
  registry::EntityDef bush = def_of("Bush");
  bush.plantable = registry::PlantableDef{{}, 5.0, false};
  bush.harvestable = registry::HarvestableDef{4};
  registry.entities.emplace("Wall", wall);
  registry.entities.emplace("Bush", bush);
  return registry;
}

struct Yard {
  GameWorld world{content(), world::Events{}};

  Yard() { world.cartographer.create_map("a", 8, 8); }

  // Any kind other than "Wall" is set up as a planting. The work and the needed units come from
  // the caller, not from the definition: a wall with an empty list counts as supplied although its
  // definition asks for 2 logs.
  Entity site(std::string_view kind, std::int32_t x, double work_done, std::vector<MaterialCount> needed) {
    world::SpawnContext ctx = world::SpawnContext::at("a", x, 1);
    const bool building = kind == "Wall";
    (building ? ctx.construction_blueprint : ctx.planting_blueprint) = true;
    // Dereferenced unchecked, so the kind must be one that content() defines and the cell must lie
    // on the 8 by 8 map.
    const Entity e = *world.spawn(kind, std::move(ctx));
    world.ecs.insert(e, Owner{"ann"});
    if (building) {
      world.ecs.insert(e, UnderConstruction{work_done, std::move(needed)});
    } else {
      world.ecs.insert(e, BeingPlanted{work_done, std::move(needed)});
    }
    return e;
  }
};

TEST(BlueprintTest, CompleteSitesAreFinishedOnceConstructionsBeforePlantings) {
  Yard y;
  const MaterialCount log{EntityType("Log"), 1};
  // The planting site comes first in the store; the blueprint is still finished first.
  const Entity bush = y.site("Bush", 0, 5.0, {});
  const Entity unworked = y.site("Bush", 1, 4.0, {});
  const Entity wall = y.site("Wall", 2, 10.0, {});
  const Entity unsupplied = y.site("Wall", 3, 10.0, {log});

  testing_support::StderrCapture log_lines;
  blueprint_system(y.world);
  // The whole text is compared, so a line for either unfinished site, or the two lines in the
  // other order, fails the test.
  EXPECT_EQ(log_lines.text(),
            "[world] Construction 'Wall' finalized at (2,1)\n"
            "[world] Planting 'Bush' finalized at (0,1) in 'a'\n");
  EXPECT_FALSE(y.world.ecs.has<UnderConstruction>(wall));
  EXPECT_FALSE(y.world.ecs.has<BeingPlanted>(bush));
  EXPECT_TRUE(y.world.ecs.has<Harvestable>(bush));
  EXPECT_TRUE(y.world.ecs.has<BeingPlanted>(unworked));
  EXPECT_TRUE(y.world.ecs.has<UnderConstruction>(unsupplied));

  // Opened while the first capture still lives: it saves that one's redirected descriptor and,
  // being destroyed first, puts it back.
  testing_support::StderrCapture again;
  blueprint_system(y.world);
  EXPECT_EQ(again.text(), "") << "a finished site is finished once";
}

}  // namespace blueprint_test
}  // namespace ormela::systems
