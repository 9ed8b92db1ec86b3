#pragma once

// Sensors: what a faction measures in a goal's area to decide whether a directive still has work
// to do (its buildings of a kind, the items of a kind in its stockpiles), and how the sensors of
// one directive combine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "world/faction_ownership.hpp"
#include "registry/goal_def.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::faction {

inline constexpr std::string_view kSensorBuiltCount = "built_count";
inline constexpr std::string_view kSensorStockpileCount = "stockpile_count";
// The item filter that matches everything edible rather than one kind.
inline constexpr std::string_view kEdibleFilter = "Edible";
// The only gate mode that is satisfied by one sensor; every other mode wants all of them.
inline constexpr std::string_view kGateModeAny = "any";

struct SensorResult {
  std::uint32_t value = 0;
  bool satisfied = false;
  friend bool operator==(const SensorResult&, const SensorResult&) = default;
};

struct CombinedSensorResult {
  std::vector<SensorResult> results;  // one per sensor, in the directive's order
  bool satisfied = false;
  friend bool operator==(const CombinedSensorResult&, const CombinedSensorResult&) = default;
};

// Every sensor of the directive, combined by its gate mode; none for a directive without sensors.
std::optional<CombinedSensorResult> run_sensors(const world::GameWorld& world, std::string_view faction_id,
                                                std::string_view area, const registry::DirectiveDef& directive);

// One sensor. A kind this server does not know measures 0 and is never satisfied.
SensorResult run_sensor(const world::GameWorld& world, std::string_view faction_id, std::string_view area,
                        const registry::SensorDef& sensor);

// The units (a stack counts its units, anything else 1) of the entities matching `filter` that lie
// in the faction's stockpiles of the area. Saturates at the largest 32-bit count.
std::uint32_t count_items_in_faction_stockpiles(const world::GameWorld& world, std::string_view faction_id,
                                                std::string_view area, std::string_view filter);

// "Edible" matches edible entities; any other filter the entities of that kind.
bool item_matches_filter(const world::GameWorld& world, world::Entity entity, std::string_view filter);

}  // namespace ormela::faction
