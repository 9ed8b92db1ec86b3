#include "faction/planner.hpp"

#include <string>
#include <vector>

#include "faction/directives.hpp"
#include "faction/sensors.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::faction {
namespace {

using world::Entity;

void log_sensor_lines(std::string_view faction_id, const FactionGoal& goal, const DirectiveDef& directive,
                      const CombinedSensorResult& combined) {
  for (std::size_t i = 0; i < combined.results.size() && i < directive.sensors.size(); ++i) {
    const SensorResult& result = combined.results[i];
    log_line("[faction] " + log_quoted(faction_id) + " goal " + log_quoted(goal.def_id) + " directive " +
             log_quoted(directive.kind) + " sensor[" + std::to_string(i) + "] in " + log_quoted(goal.area_id) + ": " +
             std::to_string(result.value) + "/" + std::to_string(directive.sensors[i].target) + " (" +
             (result.satisfied ? "satisfied" : "working") + ")");
  }
}

Cell goal_anchor(const world::GameWorld& world, Entity faction, std::string_view area) {
  if (const std::optional<Cell> member = faction_camp_anchor(world, faction, area)) return *member;
  if (const std::optional<Cell> centre = map_center(world, area)) return *centre;
  return Cell{kFallbackAnchorX, kFallbackAnchorY};
}

}  // namespace

void faction_planner_system(world::GameWorld& world, std::uint64_t tick) {
  if (tick % kPlanningPeriod != 0) return;
  // Planning changes the store: list the factions first.
  for (const Entity faction : world.ecs.collect<FactionGoals>()) plan_faction(world, faction, tick);
}

void plan_faction(world::GameWorld& world, Entity faction, std::uint64_t tick) {
  const Faction* identity = world.ecs.get<Faction>(faction);
  const FactionGoals* goal_list = world.ecs.get<FactionGoals>(faction);
  if (identity == nullptr || goal_list == nullptr) return;
  // Copies: the directives change the world, and with it the store these live in.
  const std::string faction_id = identity->id;
  const std::vector<FactionGoal> goals = goal_list->goals;
  const bool report_sensors = tick % kSensorReportPeriod == 0;

  std::vector<WorkOrder> orders;
  for (const FactionGoal& goal : goals) {
    // The registry does not change after start-up, so the definition stays where it is.
    const GoalDef* def = world.registry.faction_goal(goal.def_id);
    if (def == nullptr) {
      log_line("[faction] " + log_quoted(faction_id) + " goal references unknown def '" + log_safe(goal.def_id));
      continue;
    }
    const Cell anchor = goal_anchor(world, faction, goal.area_id);
    for (const DirectiveDef& directive : def->directives) {
      const std::optional<CombinedSensorResult> sensors = run_sensors(world, faction_id, goal.area_id, directive);
      const DirectiveCall call{faction, faction_id, goal, sensors, anchor.x, anchor.y};
      orders.push_back(run_directive(world, call, directive));
      if (report_sensors && sensors) log_sensor_lines(faction_id, goal, directive, *sensors);
    }
  }

  if (FactionWorkOrders* kept = world.ecs.get<FactionWorkOrders>(faction)) kept->orders = std::move(orders);
  if (PlannerState* state = world.ecs.get<PlannerState>(faction)) state->last_run_tick = tick;
  lift_one_suspended_work_order(world, faction_id, tick);
}

std::optional<Cell> faction_camp_anchor(const world::GameWorld& world, Entity faction, std::string_view area) {
  std::optional<Entity> first;
  for (const Entity e : world.entities_in_area(area)) {
    if (first && first->index < e.index) continue;
    const FactionMember* member = world.ecs.get<FactionMember>(e);
    const Position* pos = world.ecs.get<Position>(e);
    if (member == nullptr || pos == nullptr || member->faction != faction || pos->area != area) continue;
    first = e;
  }
  if (!first) return std::nullopt;
  const Position& pos = *world.ecs.get<Position>(*first);
  return Cell{pos.x, pos.y};
}

std::optional<Cell> map_center(const world::GameWorld& world, std::string_view area) {
  const world::Carte* map = world.cartographer.get_map(area);
  if (map == nullptr) return std::nullopt;
  // Halving a 32-bit size leaves a value that fits a signed 32-bit coordinate.
  return Cell{static_cast<std::int32_t>(map->width / 2), static_cast<std::int32_t>(map->height / 2)};
}

void lift_one_suspended_work_order(world::GameWorld& world, std::string_view faction_id, std::uint64_t tick) {
  std::optional<Entity> due;
  world.ecs.each<SuspendedWorkOrder, Owner>([&](Entity e, const SuspendedWorkOrder& order, const Owner& owner) {
    if (due || owner.id != faction_id) return;
    // Written without the sum, which a pause tick near the largest value would overflow.
    if (tick >= order.paused_at_tick && tick - order.paused_at_tick >= kSuspendedWorkDelay) due = e;
  });
  if (!due) return;
  world.ecs.remove<SuspendedWorkOrder>(*due);
  world.mark_dirty(*due);
}

}  // namespace ormela::faction
