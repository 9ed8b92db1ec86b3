#pragma once

// Everything the server tells a client: the 18 server messages, the records they carry, and their
// encoding as one MessagePack value.
//
// Messages are plain values that own all their strings, lists and maps. Copying a message (its
// copy constructor) copies it deeply, map entry order included, so every copy encodes to exactly
// the bytes of its source; one copy goes to each receiving connection.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "components.hpp"
#include "field_table.hpp"
#include "msgpack_writer.hpp"
#include "ordered_map.hpp"
#include "record_msgpack.hpp"
#include "serialized_entity.hpp"

namespace ormela {

// ---- Records carried by the messages ------------------------------------------------------------

// The entity appeared or changed: its whole current view.
struct DeltaFull {
  SerializedEntity entity;
  friend bool operator==(const DeltaFull&, const DeltaFull&) = default;
};
// The entity left the area or no longer exists.
struct DeltaDestroy {
  friend bool operator==(const DeltaDestroy&, const DeltaDestroy&) = default;
};
// Only the entity's position changed.
struct DeltaPosition {
  Position position;
  friend bool operator==(const DeltaPosition&, const DeltaPosition&) = default;
};
// Sent by name: "Full", "Destroy" or "Position".
using DeltaKind = std::variant<DeltaFull, DeltaDestroy, DeltaPosition>;

struct EntityDelta {
  std::string id;
  DeltaKind delta;
  friend bool operator==(const EntityDelta&, const EntityDelta&) = default;
};

struct BuildableInfo {
  std::string id;
  std::string name;
  std::vector<MaterialCount> requirements;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool creates_interior = false;
  std::uint32_t interior_w = 0;
  std::uint32_t interior_h = 0;
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  std::uint32_t render_w = 0;
  std::uint32_t render_h = 0;
  bool drag_to_build = false;
  friend bool operator==(const BuildableInfo&, const BuildableInfo&) = default;
};

struct PlantableInfo {
  std::string id;
  std::string name;
  std::vector<MaterialCount> requirements;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  std::uint32_t render_w = 0;
  std::uint32_t render_h = 0;
  bool drag_to_build = false;
  friend bool operator==(const PlantableInfo&, const PlantableInfo&) = default;
};

struct RecipeItemLine {
  std::string entity_type;
  std::uint32_t count = 0;
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  std::uint32_t render_w = 0;
  std::uint32_t render_h = 0;
  friend bool operator==(const RecipeItemLine&, const RecipeItemLine&) = default;
};

struct RecipeInfo {
  std::string id;
  std::string name;
  std::vector<RecipeItemLine> inputs;
  std::vector<RecipeItemLine> outputs;
  double work_required = 0.0;
  friend bool operator==(const RecipeInfo&, const RecipeInfo&) = default;
};

// How a listed portal stands as seen by the asking player. Sent by name.
enum class PortalStatus : std::uint8_t { Free, Linked, PendingIncomingFromMe, PendingOutgoingToMe };
inline constexpr std::array<std::string_view, 4> kPortalStatusNames = {"Free", "Linked", "PendingIncomingFromMe",
                                                                       "PendingOutgoingToMe"};
std::string_view as_str(PortalStatus status);

struct PortalSummary {
  std::string portal_id;
  std::string owner_player_id;
  std::string area_id;
  std::string area_display_name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  PortalStatus status = PortalStatus::Free;
  friend bool operator==(const PortalSummary&, const PortalSummary&) = default;
};

struct DebugConnectionInfo {
  std::string player_name;
  std::uint64_t conn_id = 0;
  std::vector<std::string> subscribed_areas;
  friend bool operator==(const DebugConnectionInfo&, const DebugConnectionInfo&) = default;
};

// The length of one tick in milliseconds: the game loop's budget, as the metrics report it.
inline constexpr std::uint64_t kTickBudgetMs = 50;

struct DebugServerPerf {
  std::uint64_t tick_budget_ms = kTickBudgetMs;
  std::uint64_t window_ticks = 0;
  double tick_wall_avg_ms = 0.0;
  double tick_wall_max_ms = 0.0;
  std::uint32_t tick_over_budget_count = 0;
  OrderedMap<std::string, double> systems_ms_per_tick;
  double broadcast_ticks_with_deltas_per_tick = 0.0;
  double broadcast_areas_per_tick = 0.0;
  double broadcast_sends_per_tick = 0.0;
  double broadcast_serialize_calls_per_tick = 0.0;
  double broadcast_payload_bytes_per_tick = 0.0;
  double process_cpu_percent = 0.0;
  double process_memory_mb = 0.0;
  friend bool operator==(const DebugServerPerf&, const DebugServerPerf&) = default;
};

// ---- The messages -------------------------------------------------------------------------------

namespace server_msg {

struct Welcome {
  static constexpr std::string_view kName = "Welcome";
  std::string player_id;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};

struct Pong {
  static constexpr std::string_view kName = "Pong";
  friend bool operator==(const Pong&, const Pong&) = default;
};

struct Ok {
  static constexpr std::string_view kName = "Ok";
  friend bool operator==(const Ok&, const Ok&) = default;
};

struct Error {
  static constexpr std::string_view kName = "Error";
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

struct AreaState {
  static constexpr std::string_view kName = "AreaState";
  std::string area_id;
  std::vector<SerializedEntity> entities;
  std::vector<std::vector<TileKind>> grid;  // grid[y][x]
  std::uint32_t map_width = 0;
  std::uint32_t map_height = 0;
  std::string map_display_name;
  std::optional<std::string> map_owner_id;
  std::uint64_t world_tick = 0;
  friend bool operator==(const AreaState&, const AreaState&) = default;
};

struct StateUpdate {
  static constexpr std::string_view kName = "StateUpdate";
  std::string area_id;
  std::vector<EntityDelta> events;
  friend bool operator==(const StateUpdate&, const StateUpdate&) = default;
};

struct PlayerInitialized {
  static constexpr std::string_view kName = "PlayerInitialized";
  std::string starting_area_id;
  friend bool operator==(const PlayerInitialized&, const PlayerInitialized&) = default;
};

struct PlayerStatus {
  static constexpr std::string_view kName = "PlayerStatus";
  bool is_new = false;
  std::optional<std::string> starting_area_id;
  friend bool operator==(const PlayerStatus&, const PlayerStatus&) = default;
};

struct BuildableList {
  static constexpr std::string_view kName = "BuildableList";
  std::vector<BuildableInfo> items;
  friend bool operator==(const BuildableList&, const BuildableList&) = default;
};

struct PlantableList {
  static constexpr std::string_view kName = "PlantableList";
  std::vector<PlantableInfo> items;
  friend bool operator==(const PlantableList&, const PlantableList&) = default;
};

struct RecipeList {
  static constexpr std::string_view kName = "RecipeList";
  std::vector<RecipeInfo> recipes;
  friend bool operator==(const RecipeList&, const RecipeList&) = default;
};

struct MyColonists {
  static constexpr std::string_view kName = "MyColonists";
  std::vector<SerializedEntity> colonists;
  friend bool operator==(const MyColonists&, const MyColonists&) = default;
};

struct MyFactionGoals {
  static constexpr std::string_view kName = "MyFactionGoals";
  std::vector<FactionGoal> goals;
  friend bool operator==(const MyFactionGoals&, const MyFactionGoals&) = default;
};

struct PortalList {
  static constexpr std::string_view kName = "PortalList";
  std::vector<PortalSummary> portals;
  friend bool operator==(const PortalList&, const PortalList&) = default;
};

struct DebugWorldMeta {
  static constexpr std::string_view kName = "DebugWorldMeta";
  std::uint64_t tick = 0;
  std::vector<std::string> area_ids;
  std::uint64_t registry_entity_defs = 0;
  std::uint64_t registry_recipes = 0;
  std::uint32_t ecs_entities = 0;
  std::uint64_t connections = 0;
  std::vector<DebugConnectionInfo> connected_players;
  DebugServerPerf perf;
  friend bool operator==(const DebugWorldMeta&, const DebugWorldMeta&) = default;
};

struct SaveComplete {
  static constexpr std::string_view kName = "SaveComplete";
  friend bool operator==(const SaveComplete&, const SaveComplete&) = default;
};

struct WorldClock {
  static constexpr std::string_view kName = "WorldClock";
  std::uint64_t tick = 0;
  friend bool operator==(const WorldClock&, const WorldClock&) = default;
};

struct MapMetaUpdated {
  static constexpr std::string_view kName = "MapMetaUpdated";
  std::string area_id;
  std::string map_display_name;
  std::optional<std::string> map_owner_id;
  friend bool operator==(const MapMetaUpdated&, const MapMetaUpdated&) = default;
};

}  // namespace server_msg

// The 18 variants, in declaration order.
using ServerMessage =
    std::variant<server_msg::Welcome, server_msg::Pong, server_msg::Ok, server_msg::Error,
                 server_msg::AreaState, server_msg::StateUpdate, server_msg::PlayerInitialized,
                 server_msg::PlayerStatus, server_msg::BuildableList, server_msg::PlantableList,
                 server_msg::RecipeList, server_msg::MyColonists, server_msg::MyFactionGoals,
                 server_msg::PortalList, server_msg::DebugWorldMeta, server_msg::SaveComplete,
                 server_msg::WorldClock, server_msg::MapMetaUpdated>;

// The variant name of a message, as it travels.
std::string_view message_name(const ServerMessage& msg);

// ---- Field tables --------------------------------------------------------------------------------
// One table per record and per message, in declaration order: the names and order of its fields on
// the wire. The MessagePack writer (record_msgpack.hpp) and the protocol reference are both made
// from these; a message is sent as a union's alternative (write_alternative).

template <>
struct MessageSchema<DeltaFull> {
  static constexpr std::string_view name = "Full";
  static constexpr bool kNewtype = true;
  static constexpr FieldList fields{
      field("entity", &DeltaFull::entity)};
};

template <>
struct MessageSchema<DeltaDestroy> {
  static constexpr std::string_view name = "Destroy";
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<DeltaPosition> {
  static constexpr std::string_view name = "Position";
  static constexpr bool kNewtype = true;
  static constexpr FieldList fields{
      field("position", &DeltaPosition::position)};
};

template <>
struct MessageSchema<EntityDelta> {
  static constexpr std::string_view name = "EntityDelta";
  static constexpr FieldList fields{
      field("id", &EntityDelta::id),
      field("delta", &EntityDelta::delta)};
};

template <>
struct MessageSchema<BuildableInfo> {
  static constexpr std::string_view name = "BuildableInfo";
  static constexpr FieldList fields{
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
  static constexpr FieldList fields{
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
  static constexpr FieldList fields{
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
  static constexpr FieldList fields{
      field("id", &RecipeInfo::id),
      field("name", &RecipeInfo::name),
      field("inputs", &RecipeInfo::inputs),
      field("outputs", &RecipeInfo::outputs),
      field("work_required", &RecipeInfo::work_required)};
};

template <>
struct MessageSchema<PortalSummary> {
  static constexpr std::string_view name = "PortalSummary";
  static constexpr FieldList fields{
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
  static constexpr FieldList fields{
      field("player_name", &DebugConnectionInfo::player_name),
      field("conn_id", &DebugConnectionInfo::conn_id),
      field("subscribed_areas", &DebugConnectionInfo::subscribed_areas)};
};

template <>
struct MessageSchema<DebugServerPerf> {
  static constexpr std::string_view name = "DebugServerPerf";
  static constexpr FieldList fields{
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

template <>
struct MessageSchema<server_msg::Welcome> {
  static constexpr std::string_view name = server_msg::Welcome::kName;
  static constexpr FieldList fields{
      field("player_id", &server_msg::Welcome::player_id)};
};

template <>
struct MessageSchema<server_msg::Pong> {
  static constexpr std::string_view name = server_msg::Pong::kName;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<server_msg::Ok> {
  static constexpr std::string_view name = server_msg::Ok::kName;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<server_msg::Error> {
  static constexpr std::string_view name = server_msg::Error::kName;
  static constexpr FieldList fields{
      field("message", &server_msg::Error::message)};
};

template <>
struct MessageSchema<server_msg::AreaState> {
  static constexpr std::string_view name = server_msg::AreaState::kName;
  static constexpr FieldList fields{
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
  static constexpr FieldList fields{
      field("area_id", &server_msg::StateUpdate::area_id),
      field("events", &server_msg::StateUpdate::events)};
};

template <>
struct MessageSchema<server_msg::PlayerInitialized> {
  static constexpr std::string_view name = server_msg::PlayerInitialized::kName;
  static constexpr FieldList fields{
      field("starting_area_id", &server_msg::PlayerInitialized::starting_area_id)};
};

template <>
struct MessageSchema<server_msg::PlayerStatus> {
  static constexpr std::string_view name = server_msg::PlayerStatus::kName;
  static constexpr FieldList fields{
      field("is_new", &server_msg::PlayerStatus::is_new),
      field("starting_area_id", &server_msg::PlayerStatus::starting_area_id)};
};

template <>
struct MessageSchema<server_msg::BuildableList> {
  static constexpr std::string_view name = server_msg::BuildableList::kName;
  static constexpr FieldList fields{
      field("items", &server_msg::BuildableList::items)};
};

template <>
struct MessageSchema<server_msg::PlantableList> {
  static constexpr std::string_view name = server_msg::PlantableList::kName;
  static constexpr FieldList fields{
      field("items", &server_msg::PlantableList::items)};
};

template <>
struct MessageSchema<server_msg::RecipeList> {
  static constexpr std::string_view name = server_msg::RecipeList::kName;
  static constexpr FieldList fields{
      field("recipes", &server_msg::RecipeList::recipes)};
};

template <>
struct MessageSchema<server_msg::MyColonists> {
  static constexpr std::string_view name = server_msg::MyColonists::kName;
  static constexpr FieldList fields{
      field("colonists", &server_msg::MyColonists::colonists)};
};

template <>
struct MessageSchema<server_msg::MyFactionGoals> {
  static constexpr std::string_view name = server_msg::MyFactionGoals::kName;
  static constexpr FieldList fields{
      field("goals", &server_msg::MyFactionGoals::goals)};
};

template <>
struct MessageSchema<server_msg::PortalList> {
  static constexpr std::string_view name = server_msg::PortalList::kName;
  static constexpr FieldList fields{
      field("portals", &server_msg::PortalList::portals)};
};

template <>
struct MessageSchema<server_msg::DebugWorldMeta> {
  static constexpr std::string_view name = server_msg::DebugWorldMeta::kName;
  static constexpr FieldList fields{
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
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<server_msg::WorldClock> {
  static constexpr std::string_view name = server_msg::WorldClock::kName;
  static constexpr FieldList fields{
      field("tick", &server_msg::WorldClock::tick)};
};

template <>
struct MessageSchema<server_msg::MapMetaUpdated> {
  static constexpr std::string_view name = server_msg::MapMetaUpdated::kName;
  static constexpr FieldList fields{
      field("area_id", &server_msg::MapMetaUpdated::area_id),
      field("map_display_name", &server_msg::MapMetaUpdated::map_display_name),
      field("map_owner_id", &server_msg::MapMetaUpdated::map_owner_id)};
};

// ---- Encoding -----------------------------------------------------------------------------------

// The encoder's one failure: the output buffer could not grow.
struct EncodeError {
  static constexpr std::string_view kText =
      "invalid value write: error while writing multi-byte MessagePack value";
  std::string_view text() const { return kText; }
};

using EncodedMessage = std::vector<std::uint8_t>;
using EncodeResult = std::variant<EncodedMessage, EncodeError>;

// The bytes of one encoded message as they go out to connections, with the number of outgoing
// queues that hold them (waiting or being written). The count travels with the bytes, so the bound
// on all outgoing queues together counts a frame that a whole room holds once, and tells which
// queue holds a frame alone, without a shared table that every writer thread would have to lock.
// Only the outgoing budget changes the count; a frame is counted in one budget.
class EncodedFrame : public EncodedMessage {
 public:
  explicit EncodedFrame(EncodedMessage&& bytes) : EncodedMessage(std::move(bytes)) {}
  EncodedFrame(const EncodedFrame&) = delete;
  EncodedFrame& operator=(const EncodedFrame&) = delete;

  std::atomic<std::size_t>& queued_copies() const { return queued_copies_; }

 private:
  mutable std::atomic<std::size_t> queued_copies_{0};
};

// One encoded message shared, read-only, by every connection it goes to.
using SharedEncodedMessage = std::shared_ptr<const EncodedFrame>;

// One complete MessagePack value for `msg`, written in one pass into one growing buffer. The same
// message, and any copy of it, always gives the same bytes.
EncodeResult encode_server_message(const ServerMessage& msg);
// The same with the output capped at `max_bytes`; a message that needs more fails with
// EncodeError and its partly written bytes are dropped.
EncodeResult encode_server_message(const ServerMessage& msg, std::size_t max_bytes);

// The parts of the two messages that carry entity views, for writers that produce a message's bytes
// straight from the world instead of building the message first. Written in this order they give
// the same bytes as the encoder does for the whole message:
//   AreaState: write_area_state_head, an array of entity views, write_area_state_tail;
//   StateUpdate: write_state_update_head, then `event_count` deltas, each either
//     write_full_delta_head followed by one entity view, or write_destroy_delta.
// Their fields' order and count are those of the messages' tables, checked at compile time.
void write_area_state_head(MsgpackWriter& w, std::string_view area_id);
void write_area_state_tail(MsgpackWriter& w, const std::vector<std::vector<TileKind>>& grid, std::uint32_t map_width,
                           std::uint32_t map_height, std::string_view map_display_name,
                           const std::optional<std::string>& map_owner_id, std::uint64_t world_tick);
void write_state_update_head(MsgpackWriter& w, std::string_view area_id, std::size_t event_count);
void write_full_delta_head(MsgpackWriter& w, std::string_view id);
void write_destroy_delta(MsgpackWriter& w, std::string_view id);

// The records are written by their tables (record_msgpack.hpp); these writers throw what the writer
// throws when the output cannot grow.
void write(MsgpackWriter& w, PortalStatus v);
// A message: the alternative of the ServerMessage union it is.
void write(MsgpackWriter& w, const ServerMessage& v);

}  // namespace ormela
