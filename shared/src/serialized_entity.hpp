#pragma once

// The client view of one entity: its string id and, for every component a client displays, a
// copy of that component or nothing. Written by position (46 fields), never read back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components.hpp"
#include "msgpack_writer.hpp"

namespace ormela {

// One carried item as a client sees it.
struct InventorySlotSnapshot {
  std::string item_id;
  EntityType entity_type;
  std::uint32_t count = 0;
  std::uint32_t max = 0;
  std::optional<std::uint64_t> perishable_expires_at_tick;

  friend bool operator==(const InventorySlotSnapshot&, const InventorySlotSnapshot&) = default;
};

// A plain value: copying it copies every string, list and map, map entry order included, so a
// copy encodes to the same bytes as its source.
struct SerializedEntity {
  std::string id;
  std::optional<Position> position;
  std::optional<Render> render;
  std::optional<Name> name;
  std::optional<Tile> tile;
  std::optional<Pawn> pawn;
  std::optional<bool> blocking;  // true when the entity has the marker, else absent
  std::optional<std::string> owner_id;
  std::optional<Teleporter> teleporter;
  std::optional<Hunger> hunger;
  std::optional<Tiredness> tiredness;
  std::optional<Mood> mood;
  std::optional<Edible> edible;
  std::optional<Perishable> perishable;
  std::optional<LeisureItem> leisure_item;
  std::optional<Sleepable> sleepable;
  std::optional<Sleeping> sleeping;
  std::optional<Inventory> inventory;
  std::vector<InventorySlotSnapshot> inventory_slots;
  std::optional<ItemStack> item_stack;
  std::optional<EntityType> entity_type;
  std::optional<Harvestable> harvestable;
  std::optional<Choppable> choppable;
  std::optional<Mineable> mineable;
  std::optional<bool> haulable;  // true when the entity has the marker, else absent
  std::optional<Designated> designated;
  std::optional<Zone> zone;
  std::optional<Size> size;
  std::optional<Buildable> buildable;
  std::optional<UnderConstruction> under_construction;
  std::optional<Plantable> plantable;
  std::optional<BeingPlanted> being_planted;
  std::optional<InteriorLayout> interior_layout;
  std::optional<Workshop> workshop;
  std::optional<Growable> growable;
  std::optional<GrowthSprites> growth_sprites;
  std::optional<WorkPreferences> work_preferences;
  std::optional<Skills> skills;
  std::optional<MovePath> move_path;
  std::optional<WorkshopState> workshop_state;
  std::optional<Vitality> vitality;
  std::optional<CombatDisposition> combat_disposition;
  std::optional<bool> hostile;  // true when the entity has the marker, else absent
  std::optional<SuspendedWorkOrder> suspended_work_order;
  std::optional<PortalLink> portal_link;
  std::optional<PendingPortalOffers> pending_portal_offers;

  friend bool operator==(const SerializedEntity&, const SerializedEntity&) = default;
};

inline constexpr std::size_t kSerializedEntityFieldCount = 46;
inline constexpr std::size_t kInventorySlotFieldCount = 5;

// The marker flags of the view: true when the marker is present, absent otherwise (never false).
inline std::optional<bool> marker_flag(bool present) {
  return present ? std::optional<bool>(true) : std::nullopt;
}

// A carried item's slot from its fields, in the order a client reads them: the one writer of a
// slot, whether the fields come from a snapshot or are read from the item in place.
void write_inventory_slot(MsgpackWriter& w, std::string_view item_id, std::string_view entity_type,
                          std::uint32_t count, std::uint32_t max,
                          std::optional<std::uint64_t> perishable_expires_at_tick);
void write(MsgpackWriter& w, const InventorySlotSnapshot& v);
void write(MsgpackWriter& w, const SerializedEntity& v);

}  // namespace ormela
