#pragma once

// The client view of one entity: its string id and, for every component a client displays, a
// copy of that component or nothing. Written by position, never read back. Its field table below
// is the one list of what the view holds: the writer, the protocol reference and the server's
// view builders (views/serialize.cpp) walk it, so a component is added to the view by its field
// and its row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "components.hpp"
#include "field_table.hpp"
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

template <>
struct MessageSchema<InventorySlotSnapshot> {
  static constexpr std::string_view name = "InventorySlotSnapshot";
  static constexpr FieldList fields{
      field("item_id", &InventorySlotSnapshot::item_id),
      field("entity_type", &InventorySlotSnapshot::entity_type),
      field("count", &InventorySlotSnapshot::count),
      field("max", &InventorySlotSnapshot::max),
      field("perishable_expires_at_tick", &InventorySlotSnapshot::perishable_expires_at_tick)};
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

template <>
struct MessageSchema<SerializedEntity> {
  static constexpr std::string_view name = "SerializedEntity";
  static constexpr FieldList fields{
      field("id", &SerializedEntity::id),
      field("position", &SerializedEntity::position),
      field("render", &SerializedEntity::render),
      field("name", &SerializedEntity::name),
      field("tile", &SerializedEntity::tile),
      field("pawn", &SerializedEntity::pawn),
      field("blocking", &SerializedEntity::blocking),
      field("owner_id", &SerializedEntity::owner_id),
      field("teleporter", &SerializedEntity::teleporter),
      field("hunger", &SerializedEntity::hunger),
      field("tiredness", &SerializedEntity::tiredness),
      field("mood", &SerializedEntity::mood),
      field("edible", &SerializedEntity::edible),
      field("perishable", &SerializedEntity::perishable),
      field("leisure_item", &SerializedEntity::leisure_item),
      field("sleepable", &SerializedEntity::sleepable),
      field("sleeping", &SerializedEntity::sleeping),
      field("inventory", &SerializedEntity::inventory),
      field("inventory_slots", &SerializedEntity::inventory_slots),
      field("item_stack", &SerializedEntity::item_stack),
      field("entity_type", &SerializedEntity::entity_type),
      field("harvestable", &SerializedEntity::harvestable),
      field("choppable", &SerializedEntity::choppable),
      field("mineable", &SerializedEntity::mineable),
      field("haulable", &SerializedEntity::haulable),
      field("designated", &SerializedEntity::designated),
      field("zone", &SerializedEntity::zone),
      field("size", &SerializedEntity::size),
      field("buildable", &SerializedEntity::buildable),
      field("under_construction", &SerializedEntity::under_construction),
      field("plantable", &SerializedEntity::plantable),
      field("being_planted", &SerializedEntity::being_planted),
      field("interior_layout", &SerializedEntity::interior_layout),
      field("workshop", &SerializedEntity::workshop),
      field("growable", &SerializedEntity::growable),
      field("growth_sprites", &SerializedEntity::growth_sprites),
      field("work_preferences", &SerializedEntity::work_preferences),
      field("skills", &SerializedEntity::skills),
      field("move_path", &SerializedEntity::move_path),
      field("workshop_state", &SerializedEntity::workshop_state),
      field("vitality", &SerializedEntity::vitality),
      field("combat_disposition", &SerializedEntity::combat_disposition),
      field("hostile", &SerializedEntity::hostile),
      field("suspended_work_order", &SerializedEntity::suspended_work_order),
      field("portal_link", &SerializedEntity::portal_link),
      field("pending_portal_offers", &SerializedEntity::pending_portal_offers)};
};

inline constexpr std::size_t kSerializedEntityFieldCount = kFieldCount<SerializedEntity>;
inline constexpr std::size_t kInventorySlotFieldCount = kFieldCount<InventorySlotSnapshot>;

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
// A view is written by its field table (record_msgpack.hpp).

}  // namespace ormela
