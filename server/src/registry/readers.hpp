#pragma once

// The record readers. Every definition record has one field table, in record order: each key's
// name, the member it fills and whether it may be left out; one generic reader walks the table
// and picks each value's reader from the member's type (as the message schema tables of the wire
// library do). The entity keys have one table that names both the member of `EntityDef` and the
// member of `EntityDefPatch`, so reading a plain file, reading an extends file and merging a patch
// all follow it. Internal to the registry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "field_list.hpp"
#include "registry/entity_def.hpp"
#include "registry/entity_patch.hpp"
#include "registry/goal_def.hpp"
#include "registry/recipe_def.hpp"
#include "registry/toml_decode.hpp"

namespace ormela::registry {

// How a key may be left out: never; always (a table may omit it and an array may end before
// it, and it takes its default); or in a table only (an array must reach it).
enum class Presence : std::uint8_t { Required, Optional, TableOnly };

// One key of a record.
template <class Record, class T>
struct Field {
  std::string_view name;
  T Record::*member;
  Presence presence;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member, Presence presence) {
  return {name, member, presence};
}

constexpr KeyRule key_rule(std::string_view name, Presence presence) {
  return KeyRule{name, presence == Presence::Required, presence == Presence::Optional};
}

// The field table of a record: `name` (the record's name in messages) and `fields`.
template <class Record>
struct RecordFields;

constexpr Presence kRequired = Presence::Required;
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kTableOnly = Presence::TableOnly;

template <>
struct RecordFields<SpriteRef> {
  static constexpr std::string_view name = "SpriteRef";
  static constexpr FieldList fields{field("x", &SpriteRef::x, kRequired), field("y", &SpriteRef::y, kRequired)};
};

template <>
struct RecordFields<RenderDef> {
  static constexpr std::string_view name = "RenderDef";
  static constexpr FieldList fields{field("width", &RenderDef::width, kRequired),
                                    field("height", &RenderDef::height, kRequired),
                                    field("layer", &RenderDef::layer, kRequired)};
};

template <>
struct RecordFields<ItemCount> {
  static constexpr std::string_view name = "ItemCount";
  static constexpr FieldList fields{field("type", &ItemCount::type, kRequired),
                                    field("count", &ItemCount::count, kRequired),
                                    field("chance", &ItemCount::chance, kOptional)};
};

template <>
struct RecordFields<MovementCostDef> {
  static constexpr std::string_view name = "MovementCostDef";
  static constexpr FieldList fields{field("cost", &MovementCostDef::cost, kRequired)};
};

template <>
struct RecordFields<EdibleDef> {
  static constexpr std::string_view name = "EdibleDef";
  static constexpr FieldList fields{field("nutrition", &EdibleDef::nutrition, kRequired),
                                    field("perishable_hours", &EdibleDef::perishable_hours, kOptional)};
};

template <>
struct RecordFields<LeisureItemDef> {
  static constexpr std::string_view name = "LeisureItemDef";
  static constexpr FieldList fields{field("quality", &LeisureItemDef::quality, kRequired)};
};

template <>
struct RecordFields<SleepableDef> {
  static constexpr std::string_view name = "SleepableDef";
  static constexpr FieldList fields{field("recovery_rate", &SleepableDef::recovery_rate, kRequired)};
};

// The three work records hold an unsigned work amount (buildings, plants and recipes hold a float).
template <>
struct RecordFields<HarvestableDef> {
  static constexpr std::string_view name = "HarvestableDef";
  static constexpr FieldList fields{field("work_required", &HarvestableDef::work_required, kRequired)};
};

template <>
struct RecordFields<ChoppableDef> {
  static constexpr std::string_view name = "ChoppableDef";
  static constexpr FieldList fields{field("work_required", &ChoppableDef::work_required, kRequired)};
};

template <>
struct RecordFields<MineableDef> {
  static constexpr std::string_view name = "MineableDef";
  static constexpr FieldList fields{field("work_required", &MineableDef::work_required, kRequired)};
};

template <>
struct RecordFields<ItemStackDef> {
  static constexpr std::string_view name = "ItemStackDef";
  static constexpr FieldList fields{field("max", &ItemStackDef::max, kRequired)};
};

// The three offsets are optional in a table but have no value to stand for them in an array.
template <>
struct RecordFields<BuildableDef> {
  static constexpr std::string_view name = "BuildableDef";
  static constexpr FieldList fields{field("requirements", &BuildableDef::requirements, kOptional),
                                    field("work_required", &BuildableDef::work_required, kRequired),
                                    field("creates_interior", &BuildableDef::creates_interior, kOptional),
                                    field("door_offset", &BuildableDef::door_offset, kTableOnly),
                                    field("interior_size", &BuildableDef::interior_size, kTableOnly),
                                    field("portal_offset", &BuildableDef::portal_offset, kTableOnly),
                                    field("drag_to_build", &BuildableDef::drag_to_build, kOptional)};
};

template <>
struct RecordFields<PlantableDef> {
  static constexpr std::string_view name = "PlantableDef";
  static constexpr FieldList fields{field("requirements", &PlantableDef::requirements, kOptional),
                                    field("work_required", &PlantableDef::work_required, kRequired),
                                    field("drag_to_build", &PlantableDef::drag_to_build, kOptional)};
};

template <>
struct RecordFields<GrowableDef> {
  static constexpr std::string_view name = "GrowableDef";
  static constexpr FieldList fields{field("max", &GrowableDef::max, kRequired),
                                    field("growth_sprites", &GrowableDef::growth_sprites, kRequired),
                                    field("post_harvest_stage", &GrowableDef::post_harvest_stage, kOptional)};
};

template <>
struct RecordFields<RecipeDef> {
  static constexpr std::string_view name = "RecipeDef";
  static constexpr FieldList fields{field("id", &RecipeDef::id, kRequired),
                                    field("name", &RecipeDef::name, kRequired),
                                    field("inputs", &RecipeDef::inputs, kRequired),
                                    field("outputs", &RecipeDef::outputs, kRequired),
                                    field("work_required", &RecipeDef::work_required, kRequired),
                                    field("workshops", &RecipeDef::workshops, kRequired)};
};

template <>
struct RecordFields<SensorDef> {
  static constexpr std::string_view name = "SensorDef";
  static constexpr FieldList fields{field("kind", &SensorDef::kind, kRequired),
                                    field("item", &SensorDef::item, kOptional),
                                    field("building", &SensorDef::building, kOptional),
                                    field("target", &SensorDef::target, kOptional)};
};

template <>
struct RecordFields<DirectiveDef> {
  static constexpr std::string_view name = "DirectiveDef";
  static constexpr FieldList fields{field("kind", &DirectiveDef::kind, kRequired),
                                    field("zone_type", &DirectiveDef::zone_type, kOptional),
                                    field("placement", &DirectiveDef::placement, kOptional),
                                    field("size", &DirectiveDef::size, kOptional),
                                    field("plant", &DirectiveDef::plant, kOptional),
                                    field("plot_size", &DirectiveDef::plot_size, kOptional),
                                    field("max_plants", &DirectiveDef::max_plants, kOptional),
                                    field("gate", &DirectiveDef::gate, kOptional),
                                    field("designation", &DirectiveDef::designation, kOptional),
                                    field("radius", &DirectiveDef::radius, kOptional),
                                    field("max_targets", &DirectiveDef::max_targets, kOptional),
                                    field("building", &DirectiveDef::building, kOptional),
                                    field("recipe", &DirectiveDef::recipe, kOptional),
                                    field("workshop", &DirectiveDef::workshop, kOptional),
                                    field("gate_mode", &DirectiveDef::gate_mode, kOptional),
                                    field("sensors", &DirectiveDef::sensors, kOptional)};
};

template <>
struct RecordFields<GoalDef> {
  static constexpr std::string_view name = "GoalDef";
  static constexpr FieldList fields{field("id", &GoalDef::id, kRequired),
                                    field("directives", &GoalDef::directives, kOptional)};
};

// ---- The generic reader --------------------------------------------------------------------------

// The key rules of a field table, in record order.
template <class... Fs>
constexpr std::array<KeyRule, sizeof...(Fs)> key_rules(const FieldList<Fs...>& fields) {
  return fields.apply([](const auto&... f) { return std::array<KeyRule, sizeof...(Fs)>{key_rule(f.name, f.presence)...}; });
}

// Calls fn(field) for the field at `index` of the table.
template <class... Fs, class Fn>
void visit_field(const FieldList<Fs...>& fields, std::size_t index, Fn&& fn) {
  std::size_t i = 0;
  fields.for_each([&](const auto& f) {
    if (i++ == index) fn(f);
  });
}

template <class Record>
Record read_record(const toml::node& value, ArrayMode mode);

// One value read into a member, the reader chosen by the member's type. Every overload is
// declared before any is defined, so nested types (a list of records, an optional list) find each
// other.
template <class Record>
void read_value(const toml::node& v, ArrayMode mode, Record& out);
template <class T>
void read_value(const toml::node& v, ArrayMode mode, std::optional<T>& out);
template <class T>
void read_value(const toml::node& v, ArrayMode mode, std::vector<T>& out);

inline void read_value(const toml::node& v, ArrayMode, std::uint32_t& out) { out = read_u32(v); }
inline void read_value(const toml::node& v, ArrayMode, std::int32_t& out) { out = read_i32(v); }
inline void read_value(const toml::node& v, ArrayMode, double& out) { out = read_f64(v); }
inline void read_value(const toml::node& v, ArrayMode, float& out) { out = read_f32(v); }
inline void read_value(const toml::node& v, ArrayMode, bool& out) { out = read_bool(v); }
inline void read_value(const toml::node& v, ArrayMode, std::string& out) { out = read_string(v); }
inline void read_value(const toml::node& v, ArrayMode mode, U32Pair& out) { out = read_u32_pair(v, mode); }
inline void read_value(const toml::node& v, ArrayMode mode, I32Pair& out) { out = read_i32_pair(v, mode); }

template <class Record>
void read_value(const toml::node& v, ArrayMode mode, Record& out) {
  out = read_record<Record>(v, mode);
}

template <class T>
void read_value(const toml::node& v, ArrayMode mode, std::optional<T>& out) {
  T value{};
  read_value(v, mode, value);
  out = std::move(value);
}

template <class T>
void read_value(const toml::node& v, ArrayMode mode, std::vector<T>& out) {
  out = read_list<T>(v, [mode](const toml::node& element) {
    T value{};
    read_value(element, mode, value);
    return value;
  });
}

// Reads one record written as a table or as an array, following its field table.
template <class Record>
Record read_record(const toml::node& value, ArrayMode mode) {
  using Table = RecordFields<Record>;
  static constexpr auto kKeys = key_rules(Table::fields);
  static constexpr RecordShape kShape{Table::name, kKeys};
  Record out{};
  decode_record(value, kShape, mode, [&](std::size_t index, const toml::node& v) {
    visit_field(Table::fields, index, [&](const auto& f) { read_value(v, mode, out.*(f.member)); });
  });
  return out;
}

// ---- Entity keys ---------------------------------------------------------------------------------

// One entity key: its name, whether a plain file may leave it out, and the member it fills in a
// definition and in a patch (the patch's member is the optional form of the definition's).
template <class T, class P>
struct EntityField {
  std::string_view name;
  Presence presence;
  T EntityDef::*def;
  P EntityDefPatch::*patch;
};

template <class T, class P>
constexpr EntityField<T, P> entity_field(std::string_view name, Presence presence, T EntityDef::*def,
                                         P EntityDefPatch::*patch) {
  return {name, presence, def, patch};
}

// Every entity key but `id`, in record order.
inline constexpr FieldList kEntityFields{
    entity_field("display_name", kRequired, &EntityDef::display_name, &EntityDefPatch::display_name),
    entity_field("sprite", kRequired, &EntityDef::sprite, &EntityDefPatch::sprite),
    entity_field("render", kRequired, &EntityDef::render, &EntityDefPatch::render),
    entity_field("haulable", kOptional, &EntityDef::haulable, &EntityDefPatch::haulable),
    entity_field("blocking", kOptional, &EntityDef::blocking, &EntityDefPatch::blocking),
    entity_field("movement_cost", kOptional, &EntityDef::movement_cost, &EntityDefPatch::movement_cost),
    entity_field("size", kOptional, &EntityDef::size, &EntityDefPatch::size),
    entity_field("edible", kOptional, &EntityDef::edible, &EntityDefPatch::edible),
    entity_field("leisure_item", kOptional, &EntityDef::leisure_item, &EntityDefPatch::leisure_item),
    entity_field("buildable", kOptional, &EntityDef::buildable, &EntityDefPatch::buildable),
    entity_field("plantable", kOptional, &EntityDef::plantable, &EntityDefPatch::plantable),
    entity_field("workshop", kOptional, &EntityDef::workshop, &EntityDefPatch::workshop),
    entity_field("sleepable", kOptional, &EntityDef::sleepable, &EntityDefPatch::sleepable),
    entity_field("harvestable", kOptional, &EntityDef::harvestable, &EntityDefPatch::harvestable),
    entity_field("growable", kOptional, &EntityDef::growable, &EntityDefPatch::growable),
    entity_field("choppable", kOptional, &EntityDef::choppable, &EntityDefPatch::choppable),
    entity_field("mineable", kOptional, &EntityDef::mineable, &EntityDefPatch::mineable),
    entity_field("item_stack", kOptional, &EntityDef::item_stack, &EntityDefPatch::item_stack),
    entity_field("harvest_yields", kOptional, &EntityDef::harvest_yields, &EntityDefPatch::harvest_yields),
    entity_field("chop_yields", kOptional, &EntityDef::chop_yields, &EntityDefPatch::chop_yields),
    entity_field("mine_yields", kOptional, &EntityDef::mine_yields, &EntityDefPatch::mine_yields),
    entity_field("is_pawn", kOptional, &EntityDef::is_pawn, &EntityDefPatch::is_pawn),
    entity_field("hostile", kOptional, &EntityDef::hostile, &EntityDefPatch::hostile),
    entity_field("disposition", kOptional, &EntityDef::disposition, &EntityDefPatch::disposition),
};
inline constexpr std::size_t kEntityFieldCount = kEntityFields.size;

// The key rules of a plain entity file: `id`, then the entity keys.
inline constexpr std::array<KeyRule, kEntityFieldCount + 1> kEntityKeys = kEntityFields.apply([](const auto&... f) {
  return std::array<KeyRule, kEntityFieldCount + 1>{key_rule("id", kRequired), key_rule(f.name, f.presence)...};
});

// Calls fn(field) for every entity key, in record order.
template <class Fn>
void for_each_entity_field(Fn&& fn) {
  kEntityFields.for_each(fn);
}

// ---- File readers --------------------------------------------------------------------------------

// The root table of a plain entity file.
EntityDef read_entity_def(const toml::table& root);
// The root table of an extends file.
EntityExtendsFile read_extends_file(const toml::table& root);
// The root table of a recipe file.
RecipeDef read_recipe_def(const toml::table& root);
// The root table of a faction goal file.
GoalDef read_goal_def(const toml::table& root);

}  // namespace ormela::registry
