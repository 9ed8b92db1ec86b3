#pragma once

// The field tables of the server messages and the records they carry, which the server writes by
// hand, and the names of the enums and unions that travel by name. The writers in messages.cpp stay
// the encoders; these tables describe them, field by field in wire order, for the protocol reference
// generator. A test encodes sample values with the real writers and with these tables and compares
// the bytes, so a table cannot drift from its writer.
//
// The components and the entity record are written from their own tables (components.hpp,
// serialized_entity.hpp), and the client messages' tables (client_messages.hpp) drive the decoder.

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
