#include "registry/goal_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

namespace {

constexpr ArrayMode kMode = ArrayMode::IgnoreExtra;

constexpr KeyRule kGoalKeys[] = {{"id", true, false}, {"directives", false, true}};
constexpr KeyRule kDirectiveKeys[] = {
    {"kind", true, false},       {"zone_type", false, true},   {"placement", false, true},
    {"size", false, true},       {"plant", false, true},       {"plot_size", false, true},
    {"max_plants", false, true}, {"gate", false, true},        {"designation", false, true},
    {"radius", false, true},     {"max_targets", false, true}, {"building", false, true},
    {"recipe", false, true},     {"workshop", false, true},    {"gate_mode", false, true},
    {"sensors", false, true},
};
constexpr KeyRule kSensorKeys[] = {
    {"kind", true, false}, {"item", false, true}, {"building", false, true}, {"target", false, true}};

constexpr RecordShape kGoalShape{"GoalDef", kGoalKeys};
constexpr RecordShape kDirectiveShape{"DirectiveDef", kDirectiveKeys};
constexpr RecordShape kSensorShape{"SensorDef", kSensorKeys};

}  // namespace

SensorDef read_sensor_def(const toml::node& value) {
  SensorDef out;
  decode_record(value, kSensorShape, kMode, [&](std::size_t i, const toml::node& v) {
    switch (i) {
      case 0: out.kind = read_string(v); break;
      case 1: out.item = read_string(v); break;
      case 2: out.building = read_string(v); break;
      default: out.target = read_u32(v); break;
    }
  });
  return out;
}

DirectiveDef read_directive_def(const toml::node& value) {
  DirectiveDef out;
  decode_record(value, kDirectiveShape, kMode, [&](std::size_t i, const toml::node& v) {
    switch (i) {
      case 0: out.kind = read_string(v); break;
      case 1: out.zone_type = read_string(v); break;
      case 2: out.placement = read_string(v); break;
      case 3: out.size = read_u32_pair(v, kMode); break;
      case 4: out.plant = read_string(v); break;
      case 5: out.plot_size = read_u32_pair(v, kMode); break;
      case 6: out.max_plants = read_u32(v); break;
      case 7: out.gate = read_string(v); break;
      case 8: out.designation = read_string(v); break;
      case 9: out.radius = read_i32(v); break;
      case 10: out.max_targets = read_u32(v); break;
      case 11: out.building = read_string(v); break;
      case 12: out.recipe = read_string(v); break;
      case 13: out.workshop = read_string(v); break;
      case 14: out.gate_mode = read_string(v); break;
      default: out.sensors = read_list<SensorDef>(v, [](const toml::node& e) { return read_sensor_def(e); }); break;
    }
  });
  return out;
}

GoalDef read_goal_def(const toml::table& root) {
  GoalDef out;
  decode_record(root, kGoalShape, kMode, [&](std::size_t i, const toml::node& v) {
    if (i == 0) out.id = read_string(v);
    else out.directives = read_list<DirectiveDef>(v, [](const toml::node& e) { return read_directive_def(e); });
  });
  return out;
}

}  // namespace ormela::registry
