#pragma once
// Entity kind definitions as the content files describe them: plain records that the world copies
// when it spawns, builds or plants. No parsing library is needed to use them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components.hpp"  // I32Pair, U32Pair

namespace ormela::registry {

struct SpriteRef {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const SpriteRef&) const = default;
};

struct RenderDef {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t layer = 0;
  bool operator==(const RenderDef&) const = default;
};

// One line of a requirement, yield, input or output list: `count` of the entity kind `type`.
// A yield line with a `chance` survives a roll when the chance exceeds a uniform draw in [0, 1).
struct ItemCount {
  std::string type;
  std::uint32_t count = 0;
  std::optional<float> chance;
  bool operator==(const ItemCount&) const = default;
};

struct MovementCostDef {
  std::uint32_t cost = 0;
  bool operator==(const MovementCostDef&) const = default;
};

struct EdibleDef {
  double nutrition = 0.0;
  std::optional<std::uint32_t> perishable_hours;
  bool operator==(const EdibleDef&) const = default;
};

struct LeisureItemDef {
  double quality = 0.0;
  bool operator==(const LeisureItemDef&) const = default;
};

struct SleepableDef {
  double recovery_rate = 0.0;
  bool operator==(const SleepableDef&) const = default;
};

struct HarvestableDef {
  std::uint32_t work_required = 0;
  bool operator==(const HarvestableDef&) const = default;
};

struct ChoppableDef {
  std::uint32_t work_required = 0;
  bool operator==(const ChoppableDef&) const = default;
};

struct MineableDef {
  std::uint32_t work_required = 0;
  bool operator==(const MineableDef&) const = default;
};

struct ItemStackDef {
  std::uint32_t max = 0;
  bool operator==(const ItemStackDef&) const = default;
};

struct BuildableDef {
  std::vector<ItemCount> requirements;
  double work_required = 0.0;
  bool creates_interior = false;
  std::optional<I32Pair> door_offset;
  std::optional<U32Pair> interior_size;
  std::optional<I32Pair> portal_offset;
  bool drag_to_build = false;
  bool operator==(const BuildableDef&) const = default;
};

struct PlantableDef {
  std::vector<ItemCount> requirements;
  double work_required = 0.0;
  bool drag_to_build = false;
  bool operator==(const PlantableDef&) const = default;
};

struct GrowableDef {
  double max = 0.0;
  std::vector<U32Pair> growth_sprites;  // one sprite cell per growth stage, in stage order
  std::optional<std::uint32_t> post_harvest_stage;

  // The number of growth stages.
  std::uint32_t stage_count() const { return static_cast<std::uint32_t>(growth_sprites.size()); }
  bool operator==(const GrowableDef&) const = default;
};

// One entity kind. Copying it copies every section and list.
struct EntityDef {
  std::string id;
  std::string display_name;
  SpriteRef sprite;
  RenderDef render;
  bool haulable = false;
  bool blocking = false;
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
  std::vector<ItemCount> harvest_yields;
  std::vector<ItemCount> chop_yields;
  std::vector<ItemCount> mine_yields;
  bool is_pawn = false;
  bool hostile = false;
  std::optional<std::string> disposition;
  bool operator==(const EntityDef&) const = default;
};

}  // namespace ormela::registry
