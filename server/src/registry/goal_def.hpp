/*
 * Nested value records: a goal owns its directives and each directive owns its sensors, so copying
 * or comparing a goal covers the whole tree.
 */
#pragma once
// Faction goals: steps (directives) for the faction planner, gated by sensors.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registry/entity_def.hpp"

namespace ormela::registry {

// `kind` is free text here, so this type itself rejects no value.
struct SensorDef {
  std::string kind;
  std::optional<std::string> item;
  std::optional<std::string> building;
  std::uint32_t target = 0;
  bool operator==(const SensorDef&) const = default;
};

// Optional members keep "not given" apart from zero or empty: an unset `radius` differs from 0. No
// sensors is simply an empty vector.
struct DirectiveDef {
  std::string kind;
  std::optional<std::string> zone_type;
  std::optional<std::string> placement;
  std::optional<U32Pair> size;
  std::optional<std::string> plant;
  std::optional<U32Pair> plot_size;
  std::optional<std::uint32_t> max_plants;
  std::optional<std::string> gate;
  std::optional<std::string> designation;
  std::optional<std::int32_t> radius;
  std::optional<std::uint32_t> max_targets;
  std::optional<std::string> building;
  std::optional<std::string> recipe;
  std::optional<std::string> workshop;
  std::optional<std::string> gate_mode;
  std::vector<SensorDef> sensors;
  bool operator==(const DirectiveDef&) const = default;
};

struct GoalDef {
  std::string id;
  std::vector<DirectiveDef> directives;
  bool operator==(const GoalDef&) const = default;
};

}  // namespace ormela::registry
