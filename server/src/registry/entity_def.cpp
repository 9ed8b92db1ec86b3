#include "registry/entity_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

namespace {

constexpr KeyRule kSpriteKeys[] = {{"x", true, false}, {"y", true, false}};
constexpr KeyRule kRenderKeys[] = {{"width", true, false}, {"height", true, false}, {"layer", true, false}};
constexpr KeyRule kItemCountKeys[] = {{"type", true, false}, {"count", true, false}, {"chance", false, true}};
constexpr KeyRule kMovementCostKeys[] = {{"cost", true, false}};
constexpr KeyRule kEdibleKeys[] = {{"nutrition", true, false}, {"perishable_hours", false, true}};
constexpr KeyRule kLeisureKeys[] = {{"quality", true, false}};
constexpr KeyRule kSleepableKeys[] = {{"recovery_rate", true, false}};
constexpr KeyRule kWorkKeys[] = {{"work_required", true, false}};
constexpr KeyRule kItemStackKeys[] = {{"max", true, false}};
// The three offsets are optional in a table but have no value to stand for them in an array.
// `work_required` is required; it is checked by the reader itself (see read_buildable_def).
constexpr KeyRule kBuildableKeys[] = {
    {"requirements", false, true},  {"work_required", false, false}, {"creates_interior", false, true},
    {"door_offset", false, false},  {"interior_size", false, false}, {"portal_offset", false, false},
    {"drag_to_build", false, true},
};
constexpr KeyRule kPlantableKeys[] = {
    {"requirements", false, true}, {"work_required", true, false}, {"drag_to_build", false, true}};
constexpr KeyRule kGrowableKeys[] = {
    {"max", true, false}, {"growth_sprites", true, false}, {"post_harvest_stage", false, true}};

constexpr RecordShape kSpriteShape{"SpriteRef", kSpriteKeys};
constexpr RecordShape kRenderShape{"RenderDef", kRenderKeys};
constexpr RecordShape kItemCountShape{"ItemCount", kItemCountKeys};
constexpr RecordShape kMovementCostShape{"MovementCostDef", kMovementCostKeys};
constexpr RecordShape kEdibleShape{"EdibleDef", kEdibleKeys};
constexpr RecordShape kLeisureShape{"LeisureItemDef", kLeisureKeys};
constexpr RecordShape kSleepableShape{"SleepableDef", kSleepableKeys};
constexpr RecordShape kHarvestableShape{"HarvestableDef", kWorkKeys};
constexpr RecordShape kChoppableShape{"ChoppableDef", kWorkKeys};
constexpr RecordShape kMineableShape{"MineableDef", kWorkKeys};
constexpr RecordShape kItemStackShape{"ItemStackDef", kItemStackKeys};
constexpr RecordShape kBuildableShape{"BuildableDef", kBuildableKeys};
constexpr RecordShape kPlantableShape{"PlantableDef", kPlantableKeys};
constexpr RecordShape kGrowableShape{"GrowableDef", kGrowableKeys};
constexpr RecordShape kEntityShape{"EntityDef", kEntityKeys};

// A record whose only key is an unsigned work amount.
template <class Work>
Work read_work_def(const toml::node& value, ArrayMode mode, const RecordShape& shape) {
  Work out;
  decode_record(value, shape, mode, [&](std::size_t, const toml::node& v) { out.work_required = read_u32(v); });
  return out;
}

}  // namespace

const std::array<KeyRule, kEntityKeyCount> kEntityKeys = {{
    {"id", true, false},           {"display_name", true, false}, {"sprite", true, false},
    {"render", true, false},       {"haulable", false, true},     {"blocking", false, true},
    {"movement_cost", false, true}, {"size", false, true},        {"edible", false, true},
    {"leisure_item", false, true}, {"buildable", false, true},    {"plantable", false, true},
    {"workshop", false, true},     {"sleepable", false, true},    {"harvestable", false, true},
    {"growable", false, true},     {"choppable", false, true},    {"mineable", false, true},
    {"item_stack", false, true},   {"harvest_yields", false, true}, {"chop_yields", false, true},
    {"mine_yields", false, true},  {"is_pawn", false, true},      {"hostile", false, true},
    {"disposition", false, true},
}};

SpriteRef read_sprite_ref(const toml::node& value, ArrayMode mode) {
  SpriteRef out;
  decode_record(value, kSpriteShape, mode, [&](std::size_t i, const toml::node& v) {
    (i == 0 ? out.x : out.y) = read_u32(v);
  });
  return out;
}

RenderDef read_render_def(const toml::node& value, ArrayMode mode) {
  RenderDef out;
  decode_record(value, kRenderShape, mode, [&](std::size_t i, const toml::node& v) {
    const std::uint32_t n = read_u32(v);
    if (i == 0) out.width = n;
    else if (i == 1) out.height = n;
    else out.layer = n;
  });
  return out;
}

ItemCount read_item_count(const toml::node& value, ArrayMode mode) {
  ItemCount out;
  decode_record(value, kItemCountShape, mode, [&](std::size_t i, const toml::node& v) {
    if (i == 0) out.type = read_string(v);
    else if (i == 1) out.count = read_u32(v);
    else out.chance = read_f32(v);
  });
  return out;
}

std::vector<ItemCount> read_item_counts(const toml::node& value, ArrayMode mode) {
  return read_list<ItemCount>(value, [mode](const toml::node& v) { return read_item_count(v, mode); });
}

MovementCostDef read_movement_cost_def(const toml::node& value, ArrayMode mode) {
  MovementCostDef out;
  decode_record(value, kMovementCostShape, mode, [&](std::size_t, const toml::node& v) { out.cost = read_u32(v); });
  return out;
}

EdibleDef read_edible_def(const toml::node& value, ArrayMode mode) {
  EdibleDef out;
  decode_record(value, kEdibleShape, mode, [&](std::size_t i, const toml::node& v) {
    if (i == 0) out.nutrition = read_f64(v);
    else out.perishable_hours = read_u32(v);
  });
  return out;
}

LeisureItemDef read_leisure_item_def(const toml::node& value, ArrayMode mode) {
  LeisureItemDef out;
  decode_record(value, kLeisureShape, mode, [&](std::size_t, const toml::node& v) { out.quality = read_f64(v); });
  return out;
}

SleepableDef read_sleepable_def(const toml::node& value, ArrayMode mode) {
  SleepableDef out;
  decode_record(value, kSleepableShape, mode, [&](std::size_t, const toml::node& v) { out.recovery_rate = read_f64(v); });
  return out;
}

HarvestableDef read_harvestable_def(const toml::node& value, ArrayMode mode) {
  return read_work_def<HarvestableDef>(value, mode, kHarvestableShape);
}

ChoppableDef read_choppable_def(const toml::node& value, ArrayMode mode) {
  return read_work_def<ChoppableDef>(value, mode, kChoppableShape);
}

MineableDef read_mineable_def(const toml::node& value, ArrayMode mode) {
  return read_work_def<MineableDef>(value, mode, kMineableShape);
}

ItemStackDef read_item_stack_def(const toml::node& value, ArrayMode mode) {
  ItemStackDef out;
  decode_record(value, kItemStackShape, mode, [&](std::size_t, const toml::node& v) { out.max = read_u32(v); });
  return out;
}

BuildableDef read_buildable_def(const toml::node& value, ArrayMode mode) {
  BuildableDef out;
  bool has_work = false;
  decode_record(value, kBuildableShape, mode, [&](std::size_t i, const toml::node& v) {
    switch (i) {
      case 0: out.requirements = read_item_counts(v, mode); break;
      case 1: out.work_required = read_f64(v); has_work = true; break;
      case 2: out.creates_interior = read_bool(v); break;
      case 3: out.door_offset = read_i32_pair(v, mode); break;
      case 4: out.interior_size = read_u32_pair(v, mode); break;
      case 5: out.portal_offset = read_i32_pair(v, mode); break;
      default: out.drag_to_build = read_bool(v); break;
    }
  });
  // An array reaching past position 1 always holds the work; a table or date-time may not.
  if (!has_work) detail::fail_missing_field(value, "work_required");
  return out;
}

PlantableDef read_plantable_def(const toml::node& value, ArrayMode mode) {
  PlantableDef out;
  decode_record(value, kPlantableShape, mode, [&](std::size_t i, const toml::node& v) {
    if (i == 0) out.requirements = read_item_counts(v, mode);
    else if (i == 1) out.work_required = read_f64(v);
    else out.drag_to_build = read_bool(v);
  });
  return out;
}

GrowableDef read_growable_def(const toml::node& value, ArrayMode mode) {
  GrowableDef out;
  decode_record(value, kGrowableShape, mode, [&](std::size_t i, const toml::node& v) {
    if (i == 0) {
      out.max = read_f64(v);
    } else if (i == 1) {
      out.growth_sprites = read_list<U32Pair>(v, [mode](const toml::node& e) { return read_u32_pair(e, mode); });
    } else {
      out.post_harvest_stage = read_u32(v);
    }
  });
  return out;
}

EntityDef read_entity_def(const toml::table& root) {
  EntityDef out;
  decode_record(root, kEntityShape, ArrayMode::IgnoreExtra, [&](std::size_t i, const toml::node& v) {
    if (i == 0) out.id = read_string(v);
    else decode_entity_field(out, i, v, ArrayMode::IgnoreExtra);
  });
  return out;
}

}  // namespace ormela::registry
