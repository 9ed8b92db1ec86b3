#pragma once
// The record readers: one TOML value (or a file's root table) in, one definition record out, or a
// thrown `DecodeError`. Internal to the registry.

#include <array>

#include "registry/entity_def.hpp"
#include "registry/entity_patch.hpp"
#include "registry/goal_def.hpp"
#include "registry/recipe_def.hpp"
#include "registry/toml_decode.hpp"

namespace ormela::registry {

SpriteRef read_sprite_ref(const toml::node& value, ArrayMode mode);
RenderDef read_render_def(const toml::node& value, ArrayMode mode);
ItemCount read_item_count(const toml::node& value, ArrayMode mode);
std::vector<ItemCount> read_item_counts(const toml::node& value, ArrayMode mode);
MovementCostDef read_movement_cost_def(const toml::node& value, ArrayMode mode);
EdibleDef read_edible_def(const toml::node& value, ArrayMode mode);
LeisureItemDef read_leisure_item_def(const toml::node& value, ArrayMode mode);
SleepableDef read_sleepable_def(const toml::node& value, ArrayMode mode);
HarvestableDef read_harvestable_def(const toml::node& value, ArrayMode mode);
ChoppableDef read_choppable_def(const toml::node& value, ArrayMode mode);
MineableDef read_mineable_def(const toml::node& value, ArrayMode mode);
ItemStackDef read_item_stack_def(const toml::node& value, ArrayMode mode);
BuildableDef read_buildable_def(const toml::node& value, ArrayMode mode);
PlantableDef read_plantable_def(const toml::node& value, ArrayMode mode);
GrowableDef read_growable_def(const toml::node& value, ArrayMode mode);

// The root table of a plain entity file.
EntityDef read_entity_def(const toml::table& root);
// The root table of an extends file.
EntityExtendsFile read_extends_file(const toml::table& root);
// The root table of a recipe file.
RecipeDef read_recipe_def(const toml::table& root);
// The root table of a faction goal file.
GoalDef read_goal_def(const toml::table& root);
DirectiveDef read_directive_def(const toml::node& value);
SensorDef read_sensor_def(const toml::node& value);

// The keys of an entity definition in record order; index 0 is `id`, the patch takes 1 to 24.
inline constexpr std::size_t kEntityKeyCount = 25;
extern const std::array<KeyRule, kEntityKeyCount> kEntityKeys;

// Decodes the value of entity key `index` into the field of the same name of `target`, which is
// an `EntityDef` or an `EntityDefPatch` (whose fields are optional versions of the same types).
template <class Target>
void decode_entity_field(Target& target, std::size_t index, const toml::node& v, ArrayMode mode) {
  switch (index) {
    case 1: target.display_name = read_string(v); break;
    case 2: target.sprite = read_sprite_ref(v, mode); break;
    case 3: target.render = read_render_def(v, mode); break;
    case 4: target.haulable = read_bool(v); break;
    case 5: target.blocking = read_bool(v); break;
    case 6: target.movement_cost = read_movement_cost_def(v, mode); break;
    case 7: target.size = read_u32_pair(v, mode); break;
    case 8: target.edible = read_edible_def(v, mode); break;
    case 9: target.leisure_item = read_leisure_item_def(v, mode); break;
    case 10: target.buildable = read_buildable_def(v, mode); break;
    case 11: target.plantable = read_plantable_def(v, mode); break;
    case 12: target.workshop = read_string(v); break;
    case 13: target.sleepable = read_sleepable_def(v, mode); break;
    case 14: target.harvestable = read_harvestable_def(v, mode); break;
    case 15: target.growable = read_growable_def(v, mode); break;
    case 16: target.choppable = read_choppable_def(v, mode); break;
    case 17: target.mineable = read_mineable_def(v, mode); break;
    case 18: target.item_stack = read_item_stack_def(v, mode); break;
    case 19: target.harvest_yields = read_item_counts(v, mode); break;
    case 20: target.chop_yields = read_item_counts(v, mode); break;
    case 21: target.mine_yields = read_item_counts(v, mode); break;
    case 22: target.is_pawn = read_bool(v); break;
    case 23: target.hostile = read_bool(v); break;
    case 24: target.disposition = read_string(v); break;
    default: break;
  }
}

}  // namespace ormela::registry
