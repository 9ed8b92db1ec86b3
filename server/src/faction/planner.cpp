#include "faction/planner.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "faction/directives.hpp"
#include "faction/sensors.hpp"
#include "utils/log.hpp"
#include "world/candidate_index.hpp"
#include "world/game_world.hpp"
#include "world/string_hash.hpp"

namespace ormela::faction {
namespace {

using world::Entity;

void log_sensor_lines(std::string_view faction_id, const FactionGoal& goal, const registry::DirectiveDef& directive,
                      const CombinedSensorResult& combined) {
  for (std::size_t i = 0; i < combined.results.size() && i < directive.sensors.size(); ++i) {
    const SensorResult& result = combined.results[i];
    utils::log_line("[faction] " + utils::log_quoted(faction_id) + " goal " + utils::log_quoted(goal.def_id) +
                    " directive " + utils::log_quoted(directive.kind) + " sensor[" + std::to_string(i) + "] in " +
                    utils::log_quoted(goal.area_id) + ": " + std::to_string(result.value) + "/" +
                    std::to_string(directive.sensors[i].target) + " (" + (result.satisfied ? "satisfied" : "working") +
                    ")");
  }
}

// The suspended orders due at a tick, per owner id, each list in store order.
using DueOrders = std::unordered_map<std::string, std::vector<Entity>, world::StringHash, std::equal_to<>>;

bool is_due(const SuspendedWorkOrder& order, std::uint64_t tick) {
  // Written without the sum, which a pause tick near the largest value would overflow.
  return tick >= order.paused_at_tick && tick - order.paused_at_tick >= kSuspendedWorkDelay;
}

// Plans the faction's goals and keeps the work orders; answers its id, none when the entity is
// not a faction with goals. Lifts nothing.
std::optional<std::string> plan_goals(world::GameWorld& world, Entity faction, std::uint64_t tick);
DueOrders due_suspended_orders(const world::GameWorld& world, std::uint64_t tick);
// Lifts the faction's order of `due` that is still suspended and due and was paused longest ago,
// as lift_one_suspended_work_order would, and drops it from the list. An order that failed again
// since it was last lifted was paused later than those waiting, so it goes behind them: no order
// waits for ever behind others that keep failing.
void lift_first_due(world::GameWorld& world, DueOrders& due, std::string_view faction_id, std::uint64_t tick);

Cell goal_anchor(const world::GameWorld& world, Entity faction, std::string_view area) {
  if (const std::optional<Cell> member = faction_camp_anchor(world, faction, area)) return *member;
  if (const std::optional<Cell> centre = map_center(world, area)) return *centre;
  return Cell{kFallbackAnchorX, kFallbackAnchorY};
}

}  // namespace

void faction_planner_system(world::GameWorld& world, std::uint64_t tick) {
  if (tick % kPlanningPeriod != 0) return;
  // Planning changes the store: list the factions first.
  const std::vector<Entity> factions = world.ecs.collect<FactionGoals>();
  if (factions.empty()) return;
  // One walk of the suspended orders serves every faction of the pass.
  DueOrders due = due_suspended_orders(world, tick);
  for (const Entity faction : factions) {
    if (const std::optional<std::string> faction_id = plan_goals(world, faction, tick)) {
      lift_first_due(world, due, *faction_id, tick);
    }
  }
}

void plan_faction(world::GameWorld& world, Entity faction, std::uint64_t tick) {
  if (const std::optional<std::string> faction_id = plan_goals(world, faction, tick)) {
    lift_one_suspended_work_order(world, *faction_id, tick);
  }
}

namespace {

std::optional<std::string> plan_goals(world::GameWorld& world, Entity faction, std::uint64_t tick) {
  const Faction* identity = world.ecs.get<Faction>(faction);
  const FactionGoals* goal_list = world.ecs.get<FactionGoals>(faction);
  if (identity == nullptr || goal_list == nullptr) return std::nullopt;
  // Copies: the directives change the world, and with it the store these live in.
  const std::string faction_id = identity->id;
  const std::vector<FactionGoal> goals = goal_list->goals;
  const bool report_sensors = tick % kSensorReportPeriod == 0;

  std::vector<WorkOrder> orders;
  for (const FactionGoal& goal : goals) {
    // The registry does not change after start-up, so the definition stays where it is.
    const registry::GoalDef* def = world.registry.faction_goal(goal.def_id);
    if (def == nullptr) {
      utils::log_line("[faction] " + utils::log_quoted(faction_id) + " goal references unknown def '" +
                      utils::log_safe(goal.def_id));
      continue;
    }
    const Cell anchor = goal_anchor(world, faction, goal.area_id);
    for (const registry::DirectiveDef& directive : def->directives) {
      const std::optional<CombinedSensorResult> sensors = run_sensors(world, faction_id, goal.area_id, directive);
      const DirectiveCall call{faction, faction_id, goal, sensors, anchor.x, anchor.y};
      orders.push_back(run_directive(world, call, directive));
      if (report_sensors && sensors) log_sensor_lines(faction_id, goal, directive, *sensors);
    }
  }

  if (FactionWorkOrders* kept = world.ecs.get<FactionWorkOrders>(faction)) kept->orders = std::move(orders);
  if (PlannerState* state = world.ecs.get<PlannerState>(faction)) state->last_run_tick = tick;
  return faction_id;
}

DueOrders due_suspended_orders(const world::GameWorld& world, std::uint64_t tick) {
  DueOrders due;
  world.ecs.each<SuspendedWorkOrder, Owner>([&](Entity e, const SuspendedWorkOrder& order, const Owner& owner) {
    if (is_due(order, tick)) due[owner.id].push_back(e);
  });
  return due;
}

void lift_first_due(world::GameWorld& world, DueOrders& due, std::string_view faction_id, std::uint64_t tick) {
  const auto listed = due.find(faction_id);
  if (listed == due.end()) return;
  std::vector<Entity>& orders = listed->second;
  // Planning adds no suspended order and changes no pause tick, so of the listed orders that are
  // still suspended, still the faction's and still due, the first paused longest ago is the one a
  // walk of the store would choose now.
  std::optional<std::size_t> chosen;
  std::uint64_t chosen_paused_at = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const SuspendedWorkOrder* order = world.ecs.get<SuspendedWorkOrder>(orders[i]);
    const Owner* owner = world.ecs.get<Owner>(orders[i]);
    if (order == nullptr || owner == nullptr || owner->id != faction_id || !is_due(*order, tick)) continue;
    if (chosen && order->paused_at_tick >= chosen_paused_at) continue;
    chosen = i;
    chosen_paused_at = order->paused_at_tick;
  }
  if (!chosen) {
    orders.clear();
    return;
  }
  const Entity lifted = orders[*chosen];
  orders.erase(orders.begin() + static_cast<std::ptrdiff_t>(*chosen));
  world.ecs.remove<SuspendedWorkOrder>(lifted);
  world.mark_dirty(lifted);
}

}  // namespace

std::optional<Cell> faction_camp_anchor(const world::GameWorld& world, Entity faction, std::string_view area) {
  // The area's faction members come in store order (the candidate index lists them): the first
  // member's cell.
  for (const Entity e : world.candidates().in_area(world::CandidateClass::FactionMember, area)) {
    const world::FactionMember* member = world.ecs.get<world::FactionMember>(e);
    if (member == nullptr || member->faction != faction) continue;
    const Position& pos = *world.ecs.get<Position>(e);
    return Cell{pos.x, pos.y};
  }
  return std::nullopt;
}

std::optional<Cell> map_center(const world::GameWorld& world, std::string_view area) {
  const world::Carte* map = world.cartographer.get_map(area);
  if (map == nullptr) return std::nullopt;
  // Halving a 32-bit size leaves a value that fits a signed 32-bit coordinate.
  return Cell{static_cast<std::int32_t>(map->width / 2), static_cast<std::int32_t>(map->height / 2)};
}

void lift_one_suspended_work_order(world::GameWorld& world, std::string_view faction_id, std::uint64_t tick) {
  std::optional<Entity> due;
  std::uint64_t due_paused_at = 0;
  // The walk is in store order: only an order paused strictly earlier replaces the one found.
  world.ecs.each<SuspendedWorkOrder, Owner>([&](Entity e, const SuspendedWorkOrder& order, const Owner& owner) {
    if (owner.id != faction_id || !is_due(order, tick)) return;
    if (due && order.paused_at_tick >= due_paused_at) return;
    due = e;
    due_paused_at = order.paused_at_tick;
  });
  if (!due) return;
  world.ecs.remove<SuspendedWorkOrder>(*due);
  world.mark_dirty(*due);
}

}  // namespace ormela::faction
