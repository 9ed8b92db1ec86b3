#pragma once
// An entity file that derives a kind from another: the parent's id and the keys that differ.

#include <optional>
#include <string>
#include <vector>

#include "registry/entity_def.hpp"

namespace ormela::registry {

// Every `EntityDef` key but `id`, each present exactly when the extends file writes it. A present
// value replaces the parent's whole value; an absent one keeps it.
struct EntityDefPatch {
  std::optional<std::string> display_name;
  std::optional<SpriteRef> sprite;
  std::optional<RenderDef> render;
  std::optional<bool> haulable;
  std::optional<bool> blocking;
  std::optional<MovementCostDef> movement_cost;
  std::optional<U32Pair> size;
  std::optional<EdibleDef> edible;
  std::optional<LeisureItemDef> leisure_item;
  std::optional<BuildableDef> buildable;
  std::optional<PlantableDef> plantable;
  std::optional<std::string> workshop;
  std::optional<SleepableDef> sleepable;
  std::optional<HarvestableDef> harvestable;
  std::optional<GrowableDef> growable;
  std::optional<ChoppableDef> choppable;
  std::optional<MineableDef> mineable;
  std::optional<ItemStackDef> item_stack;
  std::optional<std::vector<ItemCount>> harvest_yields;
  std::optional<std::vector<ItemCount>> chop_yields;
  std::optional<std::vector<ItemCount>> mine_yields;
  std::optional<bool> is_pawn;
  std::optional<bool> hostile;
  std::optional<std::string> disposition;
  bool operator==(const EntityDefPatch&) const = default;
};

struct EntityExtendsFile {
  std::string id;
  std::string extends;
  EntityDefPatch patch;
  bool operator==(const EntityExtendsFile&) const = default;
};

// The parent's resolved definition with the child's id and every present patch value in place of
// the parent's value for that key.
EntityDef merge_entity(EntityDef parent, const std::string& child_id, const EntityDefPatch& patch);

}  // namespace ormela::registry
