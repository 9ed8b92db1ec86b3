#pragma once

// The field tables of everything the server writes by hand (the server messages, the records they
// carry, the entity record and the components in it) and the names of the enums and unions that
// travel by name. The writers in messages.cpp, serialized_entity.cpp and components.cpp stay the
// encoders; these tables describe them, field by field in wire order, for the protocol reference
// generator. A test encodes sample values with the real writers and with these tables and compares
// the bytes, so a table cannot drift from its writer.
//
// The client messages' own tables (client_messages.hpp) drive the decoder directly.

#include <array>
#include <string_view>
#include <tuple>

#include "client_messages.hpp"
#include "components.hpp"
#include "messages.hpp"
#include "serialized_entity.hpp"

namespace ormela {

// ---- Enums and unions sent by name ---------------------------------------------------------------

// `name`: the enum's name in the reference; `names`: its variant names by value.
template <class E>
struct EnumSchema;

template <>
struct EnumSchema<TileKind> {
  static constexpr std::string_view name = "TileKind";
  static constexpr const auto& names = kTileKindNames;
};

template <>
struct EnumSchema<ZoneType> {
  static constexpr std::string_view name = "ZoneType";
  static constexpr const auto& names = kZoneTypeNames;
};

template <>
struct EnumSchema<DesignationKind> {
  static constexpr std::string_view name = "DesignationKind";
  static constexpr const auto& names = kDesignationKindNames;
};

template <>
struct EnumSchema<CombatDisposition> {
  static constexpr std::string_view name = "CombatDisposition";
  static constexpr const auto& names = kCombatDispositionNames;
};

template <>
struct EnumSchema<PortalStatus> {
  static constexpr std::string_view name = "PortalStatus";
  static constexpr const auto& names = kPortalStatusNames;
};

template <class E>
concept SchemaEnum = requires { EnumSchema<E>::names; };

// A std::variant sent as one of its alternatives: an alternative without fields is its bare name,
// a newtype alternative (`kNewtype`) a one-entry map from its name to its one value, any other a
// one-entry map from its name to the array of its fields.
template <class U>
struct UnionSchema;

template <>
struct UnionSchema<DeltaKind> {
  static constexpr std::string_view name = "DeltaKind";
};

template <>
struct UnionSchema<ServerMessage> {
  static constexpr std::string_view name = "ServerMessage";
};

template <>
struct UnionSchema<ClientMessage> {
  static constexpr std::string_view name = "ClientMessage";
};

template <class U>
concept SchemaUnion = requires { UnionSchema<U>::name; };

template <class T>
concept NewtypeAlternative = requires { MessageSchema<T>::kNewtype; };

// ---- Components in the entity record -------------------------------------------------------------

template <>
struct MessageSchema<Position> {
  static constexpr std::string_view name = "Position";
  static constexpr std::tuple fields{
      field("x", &Position::x),
      field("y", &Position::y),
      field("area", &Position::area)};
};

template <>
struct MessageSchema<Render> {
  static constexpr std::string_view name = "Render";
  static constexpr std::tuple fields{
      field("sprite_x", &Render::sprite_x),
      field("sprite_y", &Render::sprite_y),
      field("width", &Render::width),
      field("height", &Render::height),
      field("layer", &Render::layer)};
};

template <>
struct MessageSchema<Name> {
  static constexpr std::string_view name = "Name";
  static constexpr std::tuple fields{
      field("full", &Name::full),
      field("first", &Name::first),
      field("last", &Name::last)};
};

template <>
struct MessageSchema<Tile> {
  static constexpr std::string_view name = "Tile";
  static constexpr std::tuple fields{
      field("kind", &Tile::kind)};
};

template <>
struct MessageSchema<Pawn> {
  static constexpr std::string_view name = "Pawn";
  static constexpr std::tuple fields{
      field("energy", &Pawn::energy),
      field("activity", &Pawn::activity)};
};

template <>
struct MessageSchema<Teleporter> {
  static constexpr std::string_view name = "Teleporter";
  static constexpr std::tuple fields{
      field("to_area", &Teleporter::to_area),
      field("to_x", &Teleporter::to_x),
      field("to_y", &Teleporter::to_y),
      field("label", &Teleporter::label)};
};

template <>
struct MessageSchema<Hunger> {
  static constexpr std::string_view name = "Hunger";
  static constexpr std::tuple fields{
      field("current", &Hunger::current),
      field("max", &Hunger::max)};
};

template <>
struct MessageSchema<Tiredness> {
  static constexpr std::string_view name = "Tiredness";
  static constexpr std::tuple fields{
      field("current", &Tiredness::current),
      field("max", &Tiredness::max)};
};

template <>
struct MessageSchema<Mood> {
  static constexpr std::string_view name = "Mood";
  static constexpr std::tuple fields{
      field("current", &Mood::current)};
};

template <>
struct MessageSchema<Edible> {
  static constexpr std::string_view name = "Edible";
  static constexpr std::tuple fields{
      field("nutrition", &Edible::nutrition)};
};

template <>
struct MessageSchema<Perishable> {
  static constexpr std::string_view name = "Perishable";
  static constexpr std::tuple fields{
      field("expires_at_tick", &Perishable::expires_at_tick)};
};

template <>
struct MessageSchema<LeisureItem> {
  static constexpr std::string_view name = "LeisureItem";
  static constexpr std::tuple fields{
      field("quality", &LeisureItem::quality)};
};

template <>
struct MessageSchema<Sleepable> {
  static constexpr std::string_view name = "Sleepable";
  static constexpr std::tuple fields{
      field("recovery_rate", &Sleepable::recovery_rate)};
};

template <>
struct MessageSchema<Sleeping> {
  static constexpr std::string_view name = "Sleeping";
  static constexpr std::tuple<> fields{};
};

template <>
struct MessageSchema<Inventory> {
  static constexpr std::string_view name = "Inventory";
  static constexpr std::tuple fields{
      field("items", &Inventory::items),
      field("capacity", &Inventory::capacity)};
};

template <>
struct MessageSchema<ItemStack> {
  static constexpr std::string_view name = "ItemStack";
  static constexpr std::tuple fields{
      field("count", &ItemStack::count),
      field("max", &ItemStack::max)};
};

template <>
struct MessageSchema<Harvestable> {
  static constexpr std::string_view name = "Harvestable";
  static constexpr std::tuple fields{
      field("harvestable", &Harvestable::harvestable),
      field("work_required", &Harvestable::work_required)};
};

template <>
struct MessageSchema<Choppable> {
  static constexpr std::string_view name = "Choppable";
  static constexpr std::tuple fields{
      field("work_required", &Choppable::work_required)};
};

template <>
struct MessageSchema<Mineable> {
  static constexpr std::string_view name = "Mineable";
  static constexpr std::tuple fields{
      field("work_required", &Mineable::work_required)};
};

template <>
struct MessageSchema<Designated> {
  static constexpr std::string_view name = "Designated";
  static constexpr std::tuple fields{
      field("kind", &Designated::kind),
      field("owner_id", &Designated::owner_id)};
};

template <>
struct MessageSchema<Zone> {
  static constexpr std::string_view name = "Zone";
  static constexpr std::tuple fields{
      field("zone_type", &Zone::zone_type),
      field("width", &Zone::width),
      field("height", &Zone::height),
      field("replant_trees", &Zone::replant_trees)};
};

template <>
struct MessageSchema<Size> {
  static constexpr std::string_view name = "Size";
  static constexpr std::tuple fields{
      field("width", &Size::width),
      field("height", &Size::height)};
};

template <>
struct MessageSchema<Buildable> {
  static constexpr std::string_view name = "Buildable";
  static constexpr std::tuple fields{
      field("requirements", &Buildable::requirements),
      field("work_required", &Buildable::work_required),
      field("creates_interior", &Buildable::creates_interior),
      field("door_offset", &Buildable::door_offset),
      field("interior_size", &Buildable::interior_size),
      field("portal_offset", &Buildable::portal_offset),
      field("drag_to_build", &Buildable::drag_to_build)};
};

template <>
struct MessageSchema<UnderConstruction> {
  static constexpr std::string_view name = "UnderConstruction";
  static constexpr std::tuple fields{
      field("work_done", &UnderConstruction::work_done),
      field("needed", &UnderConstruction::needed)};
};

template <>
struct MessageSchema<Plantable> {
  static constexpr std::string_view name = "Plantable";
  static constexpr std::tuple fields{
      field("requirements", &Plantable::requirements),
      field("work_required", &Plantable::work_required)};
};

template <>
struct MessageSchema<BeingPlanted> {
  static constexpr std::string_view name = "BeingPlanted";
  static constexpr std::tuple fields{
      field("work_done", &BeingPlanted::work_done),
      field("needed", &BeingPlanted::needed)};
};

template <>
struct MessageSchema<Workshop> {
  static constexpr std::string_view name = "Workshop";
  static constexpr std::tuple fields{
      field("workshop_type", &Workshop::workshop_type),
      field("queue_count", &Workshop::queue_count),
      field("pickup_radius", &Workshop::pickup_radius)};
};

template <>
struct MessageSchema<Growable> {
  static constexpr std::string_view name = "Growable";
  static constexpr std::tuple fields{
      field("current", &Growable::current),
      field("max", &Growable::max),
      field("stage", &Growable::stage),
      field("stages", &Growable::stages)};
};

template <>
struct MessageSchema<GrowthSprites> {
  static constexpr std::string_view name = "GrowthSprites";
  static constexpr std::tuple fields{
      field("stages", &GrowthSprites::stages)};
};

template <>
struct MessageSchema<WorkPreferences> {
  static constexpr std::string_view name = "WorkPreferences";
  static constexpr std::tuple fields{
      field("preferences", &WorkPreferences::preferences)};
};

template <>
struct MessageSchema<Skills> {
  static constexpr std::string_view name = "Skills";
  static constexpr std::tuple fields{
      field("xp", &Skills::xp)};
};

template <>
struct MessageSchema<AreaStep> {
  static constexpr std::string_view name = "AreaStep";
  static constexpr std::tuple fields{
      field("area", &AreaStep::area),
      field("steps", &AreaStep::steps)};
};

template <>
struct MessageSchema<MovePath> {
  static constexpr std::string_view name = "MovePath";
  static constexpr std::tuple fields{
      field("segments", &MovePath::segments),
      field("seg_idx", &MovePath::seg_idx),
      field("step_idx", &MovePath::step_idx)};
};

template <>
struct MessageSchema<WorkshopState> {
  static constexpr std::string_view name = "WorkshopState";
  static constexpr std::tuple fields{
      field("queue", &WorkshopState::queue),
      field("work_done", &WorkshopState::work_done),
      field("work_required", &WorkshopState::work_required),
      field("craft_inputs_delivered", &WorkshopState::craft_inputs_delivered)};
};

template <>
struct MessageSchema<Vitality> {
  static constexpr std::string_view name = "Vitality";
  static constexpr std::tuple fields{
      field("current", &Vitality::current),
      field("max", &Vitality::max)};
};

template <>
struct MessageSchema<SuspendedWorkOrder> {
  static constexpr std::string_view name = "SuspendedWorkOrder";
  static constexpr std::tuple fields{
      field("paused_at_tick", &SuspendedWorkOrder::paused_at_tick),
      field("reason", &SuspendedWorkOrder::reason)};
};

template <>
struct MessageSchema<PortalLink> {
  static constexpr std::string_view name = "PortalLink";
  static constexpr std::tuple fields{
      field("is_open", &PortalLink::is_open)};
};

template <>
struct MessageSchema<PortalOfferRef> {
  static constexpr std::string_view name = "PortalOfferRef";
  static constexpr std::tuple fields{
      field("portal_id", &PortalOfferRef::portal_id),
      field("player_id", &PortalOfferRef::player_id)};
};

template <>
struct MessageSchema<PendingPortalOffers> {
  static constexpr std::string_view name = "PendingPortalOffers";
  static constexpr std::tuple fields{
      field("incoming", &PendingPortalOffers::incoming),
      field("outgoing", &PendingPortalOffers::outgoing)};
};

template <>
struct MessageSchema<FactionGoal> {
  static constexpr std::string_view name = "FactionGoal";
  static constexpr std::tuple fields{
      field("def_id", &FactionGoal::def_id),
      field("area_id", &FactionGoal::area_id)};
};

// ---- The entity record ---------------------------------------------------------------------------

template <>
struct MessageSchema<InventorySlotSnapshot> {
  static constexpr std::string_view name = "InventorySlotSnapshot";
  static constexpr std::tuple fields{
      field("item_id", &InventorySlotSnapshot::item_id),
      field("entity_type", &InventorySlotSnapshot::entity_type),
      field("count", &InventorySlotSnapshot::count),
      field("max", &InventorySlotSnapshot::max),
      field("perishable_expires_at_tick", &InventorySlotSnapshot::perishable_expires_at_tick)};
};

template <>
struct MessageSchema<SerializedEntity> {
  static constexpr std::string_view name = "SerializedEntity";
  static constexpr std::tuple fields{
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

// ---- Records carried by the server messages ------------------------------------------------------

template <>
struct MessageSchema<DeltaFull> {
  static constexpr std::string_view name = "Full";
  static constexpr bool kNewtype = true;
  static constexpr std::tuple fields{
      field("entity", &DeltaFull::entity)};
};

template <>
struct MessageSchema<DeltaDestroy> {
  static constexpr std::string_view name = "Destroy";
  static constexpr std::tuple<> fields{};
};

template <>
struct MessageSchema<DeltaPosition> {
  static constexpr std::string_view name = "Position";
  static constexpr bool kNewtype = true;
  static constexpr std::tuple fields{
      field("position", &DeltaPosition::position)};
};

template <>
struct MessageSchema<EntityDelta> {
  static constexpr std::string_view name = "EntityDelta";
  static constexpr std::tuple fields{
      field("id", &EntityDelta::id),
      field("delta", &EntityDelta::delta)};
};

template <>
struct MessageSchema<BuildableInfo> {
  static constexpr std::string_view name = "BuildableInfo";
  static constexpr std::tuple fields{
      field("id", &BuildableInfo::id),
      field("name", &BuildableInfo::name),
      field("requirements", &BuildableInfo::requirements),
      field("width", &BuildableInfo::width),
      field("height", &BuildableInfo::height),
      field("creates_interior", &BuildableInfo::creates_interior),
      field("interior_w", &BuildableInfo::interior_w),
      field("interior_h", &BuildableInfo::interior_h),
      field("sprite_x", &BuildableInfo::sprite_x),
      field("sprite_y", &BuildableInfo::sprite_y),
      field("render_w", &BuildableInfo::render_w),
      field("render_h", &BuildableInfo::render_h),
      field("drag_to_build", &BuildableInfo::drag_to_build)};
};

template <>
struct MessageSchema<PlantableInfo> {
  static constexpr std::string_view name = "PlantableInfo";
  static constexpr std::tuple fields{
      field("id", &PlantableInfo::id),
      field("name", &PlantableInfo::name),
      field("requirements", &PlantableInfo::requirements),
      field("width", &PlantableInfo::width),
      field("height", &PlantableInfo::height),
      field("sprite_x", &PlantableInfo::sprite_x),
      field("sprite_y", &PlantableInfo::sprite_y),
      field("render_w", &PlantableInfo::render_w),
      field("render_h", &PlantableInfo::render_h),
      field("drag_to_build", &PlantableInfo::drag_to_build)};
};

template <>
struct MessageSchema<RecipeItemLine> {
  static constexpr std::string_view name = "RecipeItemLine";
  static constexpr std::tuple fields{
      field("entity_type", &RecipeItemLine::entity_type),
      field("count", &RecipeItemLine::count),
      field("sprite_x", &RecipeItemLine::sprite_x),
      field("sprite_y", &RecipeItemLine::sprite_y),
      field("render_w", &RecipeItemLine::render_w),
      field("render_h", &RecipeItemLine::render_h)};
};

template <>
struct MessageSchema<RecipeInfo> {
  static constexpr std::string_view name = "RecipeInfo";
  static constexpr std::tuple fields{
      field("id", &RecipeInfo::id),
      field("name", &RecipeInfo::name),
      field("inputs", &RecipeInfo::inputs),
      field("outputs", &RecipeInfo::outputs),
      field("work_required", &RecipeInfo::work_required)};
};

template <>
struct MessageSchema<PortalSummary> {
  static constexpr std::string_view name = "PortalSummary";
  static constexpr std::tuple fields{
      field("portal_id", &PortalSummary::portal_id),
      field("owner_player_id", &PortalSummary::owner_player_id),
      field("area_id", &PortalSummary::area_id),
      field("area_display_name", &PortalSummary::area_display_name),
      field("x", &PortalSummary::x),
      field("y", &PortalSummary::y),
      field("status", &PortalSummary::status)};
};

template <>
struct MessageSchema<DebugConnectionInfo> {
  static constexpr std::string_view name = "DebugConnectionInfo";
  static constexpr std::tuple fields{
      field("player_name", &DebugConnectionInfo::player_name),
      field("conn_id", &DebugConnectionInfo::conn_id),
      field("subscribed_areas", &DebugConnectionInfo::subscribed_areas)};
};

template <>
struct MessageSchema<DebugServerPerf> {
  static constexpr std::string_view name = "DebugServerPerf";
  static constexpr std::tuple fields{
      field("tick_budget_ms", &DebugServerPerf::tick_budget_ms),
      field("window_ticks", &DebugServerPerf::window_ticks),
      field("tick_wall_avg_ms", &DebugServerPerf::tick_wall_avg_ms),
      field("tick_wall_max_ms", &DebugServerPerf::tick_wall_max_ms),
      field("tick_over_budget_count", &DebugServerPerf::tick_over_budget_count),
      field("systems_ms_per_tick", &DebugServerPerf::systems_ms_per_tick),
      field("broadcast_ticks_with_deltas_per_tick", &DebugServerPerf::broadcast_ticks_with_deltas_per_tick),
      field("broadcast_areas_per_tick", &DebugServerPerf::broadcast_areas_per_tick),
      field("broadcast_sends_per_tick", &DebugServerPerf::broadcast_sends_per_tick),
      field("broadcast_serialize_calls_per_tick", &DebugServerPerf::broadcast_serialize_calls_per_tick),
      field("broadcast_payload_bytes_per_tick", &DebugServerPerf::broadcast_payload_bytes_per_tick),
      field("process_cpu_percent", &DebugServerPerf::process_cpu_percent),
      field("process_memory_mb", &DebugServerPerf::process_memory_mb)};
};

// ---- The server messages -------------------------------------------------------------------------

template <>
struct MessageSchema<server_msg::Welcome> {
  static constexpr std::string_view name = server_msg::Welcome::kName;
  static constexpr std::tuple fields{
      field("player_id", &server_msg::Welcome::player_id)};
};

template <>
struct MessageSchema<server_msg::Pong> {
  static constexpr std::string_view name = server_msg::Pong::kName;
  static constexpr std::tuple<> fields{};
};

template <>
struct MessageSchema<server_msg::Ok> {
  static constexpr std::string_view name = server_msg::Ok::kName;
  static constexpr std::tuple<> fields{};
};

template <>
struct MessageSchema<server_msg::Error> {
  static constexpr std::string_view name = server_msg::Error::kName;
  static constexpr std::tuple fields{
      field("message", &server_msg::Error::message)};
};

template <>
struct MessageSchema<server_msg::AreaState> {
  static constexpr std::string_view name = server_msg::AreaState::kName;
  static constexpr std::tuple fields{
      field("area_id", &server_msg::AreaState::area_id),
      field("entities", &server_msg::AreaState::entities),
      field("grid", &server_msg::AreaState::grid),
      field("map_width", &server_msg::AreaState::map_width),
      field("map_height", &server_msg::AreaState::map_height),
      field("map_display_name", &server_msg::AreaState::map_display_name),
      field("map_owner_id", &server_msg::AreaState::map_owner_id),
      field("world_tick", &server_msg::AreaState::world_tick)};
};

template <>
struct MessageSchema<server_msg::StateUpdate> {
  static constexpr std::string_view name = server_msg::StateUpdate::kName;
  static constexpr std::tuple fields{
      field("area_id", &server_msg::StateUpdate::area_id),
      field("events", &server_msg::StateUpdate::events)};
};

template <>
struct MessageSchema<server_msg::PlayerInitialized> {
  static constexpr std::string_view name = server_msg::PlayerInitialized::kName;
  static constexpr std::tuple fields{
      field("starting_area_id", &server_msg::PlayerInitialized::starting_area_id)};
};

template <>
struct MessageSchema<server_msg::PlayerStatus> {
  static constexpr std::string_view name = server_msg::PlayerStatus::kName;
  static constexpr std::tuple fields{
      field("is_new", &server_msg::PlayerStatus::is_new),
      field("starting_area_id", &server_msg::PlayerStatus::starting_area_id)};
};

template <>
struct MessageSchema<server_msg::BuildableList> {
  static constexpr std::string_view name = server_msg::BuildableList::kName;
  static constexpr std::tuple fields{
      field("items", &server_msg::BuildableList::items)};
};

template <>
struct MessageSchema<server_msg::PlantableList> {
  static constexpr std::string_view name = server_msg::PlantableList::kName;
  static constexpr std::tuple fields{
      field("items", &server_msg::PlantableList::items)};
};

template <>
struct MessageSchema<server_msg::RecipeList> {
  static constexpr std::string_view name = server_msg::RecipeList::kName;
  static constexpr std::tuple fields{
      field("recipes", &server_msg::RecipeList::recipes)};
};

template <>
struct MessageSchema<server_msg::MyColonists> {
  static constexpr std::string_view name = server_msg::MyColonists::kName;
  static constexpr std::tuple fields{
      field("colonists", &server_msg::MyColonists::colonists)};
};

template <>
struct MessageSchema<server_msg::MyFactionGoals> {
  static constexpr std::string_view name = server_msg::MyFactionGoals::kName;
  static constexpr std::tuple fields{
      field("goals", &server_msg::MyFactionGoals::goals)};
};

template <>
struct MessageSchema<server_msg::PortalList> {
  static constexpr std::string_view name = server_msg::PortalList::kName;
  static constexpr std::tuple fields{
      field("portals", &server_msg::PortalList::portals)};
};

template <>
struct MessageSchema<server_msg::DebugWorldMeta> {
  static constexpr std::string_view name = server_msg::DebugWorldMeta::kName;
  static constexpr std::tuple fields{
      field("tick", &server_msg::DebugWorldMeta::tick),
      field("area_ids", &server_msg::DebugWorldMeta::area_ids),
      field("registry_entity_defs", &server_msg::DebugWorldMeta::registry_entity_defs),
      field("registry_recipes", &server_msg::DebugWorldMeta::registry_recipes),
      field("ecs_entities", &server_msg::DebugWorldMeta::ecs_entities),
      field("connections", &server_msg::DebugWorldMeta::connections),
      field("connected_players", &server_msg::DebugWorldMeta::connected_players),
      field("perf", &server_msg::DebugWorldMeta::perf)};
};

template <>
struct MessageSchema<server_msg::SaveComplete> {
  static constexpr std::string_view name = server_msg::SaveComplete::kName;
  static constexpr std::tuple<> fields{};
};

template <>
struct MessageSchema<server_msg::WorldClock> {
  static constexpr std::string_view name = server_msg::WorldClock::kName;
  static constexpr std::tuple fields{
      field("tick", &server_msg::WorldClock::tick)};
};

template <>
struct MessageSchema<server_msg::MapMetaUpdated> {
  static constexpr std::string_view name = server_msg::MapMetaUpdated::kName;
  static constexpr std::tuple fields{
      field("area_id", &server_msg::MapMetaUpdated::area_id),
      field("map_display_name", &server_msg::MapMetaUpdated::map_display_name),
      field("map_owner_id", &server_msg::MapMetaUpdated::map_owner_id)};
};

}  // namespace ormela
