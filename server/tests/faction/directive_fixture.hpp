#pragma once

// Directives run straight on a small world: the 12 x 12 map "map_ana" of the order tests with its
// definitions, ana's faction, and a goal in that map.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "../orders/orders_fixture.hpp"
#include "faction/directives.hpp"
#include "world/faction_ownership.hpp"
#include "world/game_world.hpp"

namespace ormela::faction::testing {

using world::testing::kArea;

inline registry::DirectiveDef directive_of(std::string kind) {
  registry::DirectiveDef d;
  d.kind = std::move(kind);
  return d;
}

// Sensors that are all met (or all unmet).
inline CombinedSensorResult sensors_met(bool met) { return CombinedSensorResult{{SensorResult{0, met}}, met}; }

struct DirectiveWorld {
  world::GameWorld world = world::testing::orders_world();
  world::Entity faction = world::find_or_create_faction(world, "ana", "ana");
  FactionGoal goal{"Goal", std::string(kArea)};
  std::string log;  // what the last run wrote

  WorkOrder run(const registry::DirectiveDef& directive, std::int32_t anchor_x = 0, std::int32_t anchor_y = 0,
                const std::optional<CombinedSensorResult>& sensors = std::nullopt) {
    const DirectiveCall call{faction, "ana", goal, sensors, anchor_x, anchor_y};
    WorkOrder order;
    log = world::testing::stderr_of([&] { order = run_directive(world, call, directive); });
    return order;
  }
  // Every cell of the map becomes water.
  void flood() {
    std::vector<std::vector<TileKind>> grid = world.cartographer.get_map(kArea)->grid;
    for (auto& row : grid) {
      for (TileKind& tile : row) tile = TileKind::Water;
    }
    world.cartographer.set_tiles(kArea, std::move(grid));
  }
};

inline WorkOrder done_with(std::string label, std::string detail) {
  return WorkOrder{std::move(label), WorkOrderStatus::done(), std::move(detail)};
}
inline WorkOrder blocked_by(std::string label, std::string reason) {
  return WorkOrder{std::move(label), WorkOrderStatus::blocked(std::move(reason)), std::nullopt};
}

}  // namespace ormela::faction::testing
