#pragma once

// The JSON forms of the components a snapshot saves, and of the records and enumerations inside
// them: one table per record, its keys in declaration order. Every key is required unless its
// row says how it may be missing; a Defaulted key keeps the value the component is made with.

#include <array>
#include <string_view>

#include "components.hpp"
#include "world/persistence/record_codec.hpp"

namespace ormela::persistence {

// ---- Enumerations ---------------------------------------------------------------------------------

template <>
struct EnumNames<TileKind> {
  static inline const std::array names{as_str(TileKind::Water), as_str(TileKind::Grass),
                                       as_str(TileKind::Sand), as_str(TileKind::Stone),
                                       as_str(TileKind::DirtPath)};
};

template <>
struct EnumNames<DesignationKind> {
  static inline const std::array names{as_str(DesignationKind::Harvest), as_str(DesignationKind::Haul),
                                       as_str(DesignationKind::Chop), as_str(DesignationKind::Mine)};
};

template <>
struct EnumNames<CombatDisposition> {
  static inline const std::array names{as_str(CombatDisposition::Brave),
                                       as_str(CombatDisposition::Timid)};
};

template <>
struct EnumNames<ZoneType> {
  static inline const std::array names{as_str(ZoneType::Harvest), as_str(ZoneType::Haul),
                                       as_str(ZoneType::Stockpile), as_str(ZoneType::Forestry)};
};

// Pending, Active and Done as their names; Blocked as an object holding its reason.
template <>
struct Json<WorkOrderStatus> {
  using Kind = WorkOrderStatus::Kind;
  static inline const std::array names{as_str(Kind::Pending), as_str(Kind::Active), as_str(Kind::Done),
                                       as_str(Kind::Blocked)};
  static constexpr std::array kShapes{VariantShape::Unit, VariantShape::Unit, VariantShape::Unit,
                                      VariantShape::Newtype};

  static void read(JsonReader& r, WorkOrderStatus& v) {
    const VariantTag tag = read_variant_tag(r, names, kShapes);
    v = WorkOrderStatus{static_cast<Kind>(tag.index), {}};
    if (!tag.keyed) return;
    if (v.kind == Kind::Blocked) {
      Json<std::string>::read(r, v.reason);
    } else {
      read_unit_body(r);
    }
    end_keyed_variant(r);
  }
  static void write(JsonWriter& w, const WorkOrderStatus& v) {
    if (v.kind != Kind::Blocked) {
      w.string(names[static_cast<std::size_t>(v.kind)]);
      return;
    }
    w.raw('{');
    w.key(names[static_cast<std::size_t>(Kind::Blocked)]);
    w.string(v.reason);
    w.raw('}');
  }
};

// ---- Pawns, items and work targets ----------------------------------------------------------------

template <>
struct RecordTable<Position> {
  static constexpr std::string_view name = "Position";
  static constexpr std::array fields{field<&Position::x>("x"), field<&Position::y>("y"),
                                     field<&Position::area>("area")};
};

template <>
struct RecordTable<Render> {
  static constexpr std::string_view name = "Render";
  static constexpr std::array fields{field<&Render::sprite_x>("sprite_x"), field<&Render::sprite_y>("sprite_y"),
                                     field<&Render::width>("width"), field<&Render::height>("height"),
                                     field<&Render::layer>("layer")};
};

template <>
struct RecordTable<Name> {
  static constexpr std::string_view name = "Name";
  static constexpr std::array fields{field<&Name::full>("full"), field<&Name::first>("first"),
                                     field<&Name::last>("last")};
};

template <>
struct RecordTable<Tile> {
  static constexpr std::string_view name = "Tile";
  static constexpr std::array fields{field<&Tile::kind>("kind")};
};

template <>
struct RecordTable<Pawn> {
  static constexpr std::string_view name = "Pawn";
  static constexpr std::array fields{field<&Pawn::energy>("energy"),
                                     field<&Pawn::activity>("activity", Presence::Defaulted)};
};

template <>
struct RecordTable<MovementCost> {
  static constexpr std::string_view name = "MovementCost";
  static constexpr std::array fields{field<&MovementCost::cost>("cost")};
};

template <>
struct RecordTable<Owner> {
  static constexpr std::string_view name = "Owner";
  static constexpr std::array fields{field<&Owner::id>("id")};
};

template <>
struct RecordTable<Hunger> {
  static constexpr std::string_view name = "Hunger";
  static constexpr std::array fields{field<&Hunger::current>("current"), field<&Hunger::max>("max")};
};

template <>
struct RecordTable<Tiredness> {
  static constexpr std::string_view name = "Tiredness";
  static constexpr std::array fields{field<&Tiredness::current>("current"), field<&Tiredness::max>("max")};
};

template <>
struct RecordTable<Mood> {
  static constexpr std::string_view name = "Mood";
  static constexpr std::array fields{field<&Mood::current>("current")};
};

template <>
struct RecordTable<Edible> {
  static constexpr std::string_view name = "Edible";
  static constexpr std::array fields{field<&Edible::nutrition>("nutrition")};
};

template <>
struct RecordTable<Perishable> {
  static constexpr std::string_view name = "Perishable";
  static constexpr std::array fields{field<&Perishable::expires_at_tick>("expires_at_tick")};
};

template <>
struct RecordTable<LeisureItem> {
  static constexpr std::string_view name = "LeisureItem";
  static constexpr std::array fields{field<&LeisureItem::quality>("quality")};
};

template <>
struct RecordTable<Sleepable> {
  static constexpr std::string_view name = "Sleepable";
  static constexpr std::array fields{field<&Sleepable::recovery_rate>("recovery_rate")};
};

template <>
struct RecordTable<Inventory> {
  static constexpr std::string_view name = "Inventory";
  static constexpr std::array fields{field<&Inventory::items>("items"), field<&Inventory::capacity>("capacity")};
};

template <>
struct RecordTable<ItemStack> {
  static constexpr std::string_view name = "ItemStack";
  static constexpr std::array fields{field<&ItemStack::count>("count"), field<&ItemStack::max>("max")};
};

template <>
struct RecordTable<Harvestable> {
  static constexpr std::string_view name = "Harvestable";
  static constexpr std::array fields{field<&Harvestable::harvestable>("harvestable"),
                                     field<&Harvestable::work_required>("work_required")};
};

template <>
struct RecordTable<Choppable> {
  static constexpr std::string_view name = "Choppable";
  static constexpr std::array fields{field<&Choppable::work_required>("work_required")};
};

template <>
struct RecordTable<Mineable> {
  static constexpr std::string_view name = "Mineable";
  static constexpr std::array fields{field<&Mineable::work_required>("work_required")};
};

template <>
struct RecordTable<Designated> {
  static constexpr std::string_view name = "Designated";
  // Older files name the designating player `player_id`.
  static constexpr std::array fields{field<&Designated::kind>("kind"),
                                     field<&Designated::owner_id>("owner_id", Presence::Required, "player_id")};
};

template <>
struct RecordTable<WorkPreferences> {
  static constexpr std::string_view name = "WorkPreferences";
  static constexpr std::array fields{field<&WorkPreferences::preferences>("preferences")};
};

template <>
struct RecordTable<Skills> {
  static constexpr std::string_view name = "Skills";
  static constexpr std::array fields{field<&Skills::xp>("xp")};
};

template <>
struct RecordTable<Vitality> {
  static constexpr std::string_view name = "Vitality";
  static constexpr std::array fields{field<&Vitality::current>("current"), field<&Vitality::max>("max")};
};

template <>
struct RecordTable<Eyes> {
  static constexpr std::string_view name = "Eyes";
  static constexpr std::array fields{field<&Eyes::radius_tiles>("radius_tiles")};
};

template <>
struct RecordTable<Reserved> {
  static constexpr std::string_view name = "Reserved";
  static constexpr std::array fields{field<&Reserved::by>("by")};
};

// ---- Zones, building, workshops, growth and paths -------------------------------------------------

template <>
struct RecordTable<Zone> {
  static constexpr std::string_view name = "Zone";
  static constexpr std::array fields{field<&Zone::zone_type>("zone_type"), field<&Zone::width>("width"),
                                     field<&Zone::height>("height"),
                                     field<&Zone::replant_trees>("replant_trees", Presence::Defaulted)};
};

template <>
struct RecordTable<Size> {
  static constexpr std::string_view name = "Size";
  static constexpr std::array fields{field<&Size::width>("width"), field<&Size::height>("height")};
};

template <>
struct RecordTable<Buildable> {
  static constexpr std::string_view name = "Buildable";
  static constexpr std::array fields{
      field<&Buildable::requirements>("requirements"),
      field<&Buildable::work_required>("work_required"),
      field<&Buildable::creates_interior>("creates_interior"),
      field<&Buildable::door_offset>("door_offset", Presence::ObjectOptional),
      field<&Buildable::interior_size>("interior_size", Presence::ObjectOptional),
      field<&Buildable::portal_offset>("portal_offset", Presence::ObjectOptional),
      field<&Buildable::drag_to_build>("drag_to_build", Presence::Defaulted)};
};

template <>
struct RecordTable<UnderConstruction> {
  static constexpr std::string_view name = "UnderConstruction";
  static constexpr std::array fields{field<&UnderConstruction::work_done>("work_done"),
                                     field<&UnderConstruction::needed>("needed")};
};

template <>
struct RecordTable<Plantable> {
  static constexpr std::string_view name = "Plantable";
  static constexpr std::array fields{field<&Plantable::requirements>("requirements"),
                                     field<&Plantable::work_required>("work_required")};
};

template <>
struct RecordTable<BeingPlanted> {
  static constexpr std::string_view name = "BeingPlanted";
  static constexpr std::array fields{field<&BeingPlanted::work_done>("work_done"),
                                     field<&BeingPlanted::needed>("needed")};
};

template <>
struct RecordTable<InteriorLayout> {
  static constexpr std::string_view name = "InteriorLayout";
  static constexpr std::array fields{field<&InteriorLayout::walls>("walls"),
                                     field<&InteriorLayout::door_x>("door_x"),
                                     field<&InteriorLayout::door_y>("door_y")};
};

template <>
struct RecordTable<Workshop> {
  static constexpr std::string_view name = "Workshop";
  static constexpr std::array fields{field<&Workshop::workshop_type>("workshop_type"),
                                     field<&Workshop::queue_count>("queue_count"),
                                     field<&Workshop::pickup_radius>("pickup_radius", Presence::Defaulted)};
};

template <>
struct RecordTable<Growable> {
  static constexpr std::string_view name = "Growable";
  static constexpr std::array fields{field<&Growable::current>("current"), field<&Growable::max>("max"),
                                     field<&Growable::stage>("stage"), field<&Growable::stages>("stages")};
};

template <>
struct RecordTable<GrowthSprites> {
  static constexpr std::string_view name = "GrowthSprites";
  static constexpr std::array fields{field<&GrowthSprites::stages>("stages")};
};

template <>
struct RecordTable<AreaStep> {
  static constexpr std::string_view name = "AreaStep";
  static constexpr std::array fields{field<&AreaStep::area>("area"), field<&AreaStep::steps>("steps")};
};

template <>
struct RecordTable<MovePath> {
  static constexpr std::string_view name = "MovePath";
  static constexpr std::array fields{field<&MovePath::segments>("segments"),
                                     field<&MovePath::seg_idx, UsizeCodec>("seg_idx"),
                                     field<&MovePath::step_idx, UsizeCodec>("step_idx")};
};

template <>
struct RecordTable<WorkshopState> {
  static constexpr std::string_view name = "WorkshopState";
  static constexpr std::array fields{field<&WorkshopState::queue>("queue"),
                                     field<&WorkshopState::work_done>("work_done"),
                                     field<&WorkshopState::work_required>("work_required"),
                                     field<&WorkshopState::craft_inputs_delivered>("craft_inputs_delivered")};
};

template <>
struct RecordTable<SuspendedWorkOrder> {
  static constexpr std::string_view name = "SuspendedWorkOrder";
  static constexpr std::array fields{field<&SuspendedWorkOrder::paused_at_tick>("paused_at_tick"),
                                     field<&SuspendedWorkOrder::reason>("reason")};
};

// ---- Portals and factions -------------------------------------------------------------------------

template <>
struct RecordTable<Teleporter> {
  static constexpr std::string_view name = "Teleporter";
  static constexpr std::array fields{field<&Teleporter::to_area>("to_area"), field<&Teleporter::to_x>("to_x"),
                                     field<&Teleporter::to_y>("to_y"), field<&Teleporter::label>("label")};
};

template <>
struct RecordTable<PortalLink> {
  static constexpr std::string_view name = "PortalLink";
  static constexpr std::array fields{field<&PortalLink::is_open>("is_open")};
};

template <>
struct RecordTable<PortalOfferRef> {
  static constexpr std::string_view name = "PortalOfferRef";
  static constexpr std::array fields{field<&PortalOfferRef::portal_id>("portal_id"),
                                     field<&PortalOfferRef::player_id>("player_id")};
};

template <>
struct RecordTable<PendingPortalOffers> {
  static constexpr std::string_view name = "PendingPortalOffers";
  static constexpr std::array fields{
      field<&PendingPortalOffers::incoming>("incoming"),
      field<&PendingPortalOffers::outgoing>("outgoing", Presence::ObjectOptional)};
};

template <>
struct RecordTable<Faction> {
  static constexpr std::string_view name = "Faction";
  static constexpr std::array fields{field<&Faction::id>("id"), field<&Faction::display_name>("display_name")};
};

template <>
struct RecordTable<FactionGoal> {
  static constexpr std::string_view name = "FactionGoal";
  static constexpr std::array fields{field<&FactionGoal::def_id>("def_id"),
                                     field<&FactionGoal::area_id>("area_id")};
};

template <>
struct RecordTable<FactionGoals> {
  static constexpr std::string_view name = "FactionGoals";
  static constexpr std::array fields{field<&FactionGoals::goals>("goals")};
};

template <>
struct RecordTable<WorkOrder> {
  static constexpr std::string_view name = "WorkOrder";
  static constexpr std::array fields{field<&WorkOrder::directive>("directive"),
                                     field<&WorkOrder::status>("status"),
                                     field<&WorkOrder::detail>("detail", Presence::Defaulted)};
};

template <>
struct RecordTable<FactionWorkOrders> {
  static constexpr std::string_view name = "FactionWorkOrders";
  static constexpr std::array fields{field<&FactionWorkOrders::orders>("orders")};
};

template <>
struct RecordTable<FarmPlot> {
  static constexpr std::string_view name = "FarmPlot";
  static constexpr std::array fields{field<&FarmPlot::area_id>("area_id"), field<&FarmPlot::plant>("plant"),
                                     field<&FarmPlot::rect>("rect")};
};

template <>
struct RecordTable<PlannerState> {
  static constexpr std::string_view name = "PlannerState";
  static constexpr std::array fields{field<&PlannerState::last_run_tick>("last_run_tick"),
                                     field<&PlannerState::farm_plots>("farm_plots", Presence::Defaulted)};
};

}  // namespace ormela::persistence
