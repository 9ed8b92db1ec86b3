#pragma once

// The faction planner: every 20 ticks each faction with goals walks its goals in order, measures
// each directive's sensors, runs the directive near its camp and keeps the resulting work orders;
// then it lifts at most one of its suspended work orders that has waited long enough.

#include <cstdint>
#include <optional>
#include <string_view>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::faction {

inline constexpr std::uint64_t kPlanningPeriod = 20;
// Sensor readings are written to the log on passes at multiples of this tick.
inline constexpr std::uint64_t kSensorReportPeriod = 200;
// How long work stays suspended before the planner lifts it.
inline constexpr std::uint64_t kSuspendedWorkDelay = 60;
// The anchor of a goal area that has neither a member of the faction nor a map.
inline constexpr std::int32_t kFallbackAnchorX = 24;
inline constexpr std::int32_t kFallbackAnchorY = 18;

struct Cell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Plans every faction with goals, in store order; does nothing unless the tick is a planning tick.
void faction_planner_system(world::GameWorld& world, std::uint64_t tick);

// One planning pass of one faction. A faction entity without Faction or goals is left alone.
void plan_faction(world::GameWorld& world, world::Entity faction, std::uint64_t tick);

// The cell of the faction's first member (in store order) positioned in the area.
std::optional<Cell> faction_camp_anchor(const world::GameWorld& world, world::Entity faction, std::string_view area);

// The middle of the area's map (sizes halved, rounded down).
std::optional<Cell> map_center(const world::GameWorld& world, std::string_view area);

// Lifts the faction's suspended work order that has waited its delay and was paused longest ago
// (of those paused at one tick, the first in store order). An order that fails again once lifted is
// paused anew and waits behind the others.
void lift_one_suspended_work_order(world::GameWorld& world, std::string_view faction_id, std::uint64_t tick);

}  // namespace ormela::faction
