#pragma once

// Directives: the steps of a faction goal. Each looks at the goal's area, acts when something is
// missing (a zone, designations near the camp, a building, a queued recipe, crops) and reports a
// work order: Done with what exists or was done, or Blocked with the reason. Nothing else fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components.hpp"
#include "faction/sensors.hpp"
#include "registry/goal_def.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::faction {

inline constexpr std::string_view kEnsureZone = "ensure_zone";
inline constexpr std::string_view kEnsureCrop = "ensure_crop";
inline constexpr std::string_view kEnsureDesignation = "ensure_designation";
inline constexpr std::string_view kEnsureBuild = "ensure_build";
inline constexpr std::string_view kEnsureCraft = "ensure_craft";

// The gate that stops a directive once its sensors are satisfied; the default.
inline constexpr std::string_view kGateUntilSatisfied = "until_satisfied";
// The zone placement that covers the whole map instead of searching near the camp.
inline constexpr std::string_view kPlacementMapWide = "map_wide";

inline constexpr std::uint32_t kDefaultZoneWidth = 4;
inline constexpr std::uint32_t kDefaultZoneHeight = 4;
inline constexpr std::int32_t kDefaultDesignationRadius = 12;
inline constexpr std::uint32_t kDefaultMaxTargets = 6;
inline constexpr std::string_view kDefaultWorkshop = "Workbench";

// Reported when no place of the asked size is free near the camp; nothing is placed then.
inline constexpr std::string_view kNoFreePlacement = "No free placement";

// What every directive is run with: the faction, the goal (whose area it acts in), the combined
// result of its sensors (none without sensors) and the camp anchor in that area.
struct DirectiveCall {
  world::Entity faction;
  std::string_view faction_id;
  const FactionGoal& goal;
  const std::optional<CombinedSensorResult>& sensors;
  std::int32_t anchor_x = 0;
  std::int32_t anchor_y = 0;
};

// Runs the directive of that kind; an unknown kind is Blocked.
WorkOrder run_directive(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive);

WorkOrder ensure_zone(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive);
WorkOrder ensure_designation(world::GameWorld& world, const DirectiveCall& call,
                             const registry::DirectiveDef& directive);
WorkOrder ensure_build(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive);
WorkOrder ensure_craft(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive);

WorkOrder done(std::string label, std::string detail);
WorkOrder blocked(std::string label, std::string reason);

// Whether the directive's gate holds it back this pass: the gate is absent or "until_satisfied"
// and the sensors, when it has any, are satisfied.
bool gate_stops(const registry::DirectiveDef& directive, const std::optional<CombinedSensorResult>& sensors);

// A rectangle as log lines write it: "(x, y, w, h)".
std::string rect_text(const world::Rect& rect);

// The whole map of the area, from (0, 0).
world::Rect map_wide_rect(const world::GameWorld& world, std::string_view area);

// The faction's first workshop of the kind in the area, in store order.
std::optional<world::Entity> find_faction_workshop(const world::GameWorld& world, std::string_view faction_id,
                                                   std::string_view area, std::string_view workshop_kind);

// Whether the entity is something a faction designates with this kind (the kind's faction target:
// choppable for Chop, mineable for Mine; nothing for Harvest and Haul).
bool designation_target_matches(const world::GameWorld& world, world::Entity entity, DesignationKind kind);

// Chebyshev distance to the anchor at most `radius`.
bool within_radius(std::int32_t x, std::int32_t y, std::int32_t anchor_x, std::int32_t anchor_y, std::int32_t radius);

}  // namespace ormela::faction
