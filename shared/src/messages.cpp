#include "messages.hpp"

#include <array>
#include <new>
#include <stdexcept>

#include "wire_writes.hpp"

namespace ormela {
namespace {

using wire::write_materials;
using wire::write_optional;
using wire::write_strings;

template <class T>
void write_list(MsgpackWriter& w, const std::vector<T>& list) {
  w.write_array_header(list.size());
  for (const auto& item : list) write(w, item);
}

// A variant with fields: a one-entry map from its name to the array of its fields.
void begin_struct_variant(MsgpackWriter& w, std::string_view name, std::size_t field_count) {
  w.write_map_header(1);
  w.write_str(name);
  w.write_array_header(field_count);
}

using namespace server_msg;

void write_message(MsgpackWriter& w, const Welcome& m) {
  begin_struct_variant(w, Welcome::kName, 1);
  w.write_str(m.player_id);
}

void write_message(MsgpackWriter& w, const Pong&) { w.write_str(Pong::kName); }
void write_message(MsgpackWriter& w, const Ok&) { w.write_str(Ok::kName); }

void write_message(MsgpackWriter& w, const Error& m) {
  begin_struct_variant(w, Error::kName, 1);
  w.write_str(m.message);
}

constexpr std::size_t kAreaStateFields = 8;
constexpr std::size_t kStateUpdateFields = 2;

void write_message(MsgpackWriter& w, const AreaState& m) {
  write_area_state_head(w, m.area_id);
  write_list(w, m.entities);
  write_area_state_tail(w, m.grid, m.map_width, m.map_height, m.map_display_name, m.map_owner_id, m.world_tick);
}

void write_message(MsgpackWriter& w, const StateUpdate& m) {
  write_state_update_head(w, m.area_id, m.events.size());
  for (const EntityDelta& delta : m.events) write(w, delta);
}

void write_message(MsgpackWriter& w, const PlayerInitialized& m) {
  begin_struct_variant(w, PlayerInitialized::kName, 1);
  w.write_str(m.starting_area_id);
}

void write_message(MsgpackWriter& w, const PlayerStatus& m) {
  begin_struct_variant(w, PlayerStatus::kName, 2);
  w.write_bool(m.is_new);
  write_optional(w, m.starting_area_id);
}

void write_message(MsgpackWriter& w, const BuildableList& m) {
  begin_struct_variant(w, BuildableList::kName, 1);
  write_list(w, m.items);
}

void write_message(MsgpackWriter& w, const PlantableList& m) {
  begin_struct_variant(w, PlantableList::kName, 1);
  write_list(w, m.items);
}

void write_message(MsgpackWriter& w, const RecipeList& m) {
  begin_struct_variant(w, RecipeList::kName, 1);
  write_list(w, m.recipes);
}

void write_message(MsgpackWriter& w, const MyColonists& m) {
  begin_struct_variant(w, MyColonists::kName, 1);
  write_list(w, m.colonists);
}

void write_message(MsgpackWriter& w, const MyFactionGoals& m) {
  begin_struct_variant(w, MyFactionGoals::kName, 1);
  write_list(w, m.goals);
}

void write_message(MsgpackWriter& w, const PortalList& m) {
  begin_struct_variant(w, PortalList::kName, 1);
  write_list(w, m.portals);
}

void write_message(MsgpackWriter& w, const DebugWorldMeta& m) {
  begin_struct_variant(w, DebugWorldMeta::kName, 8);
  w.write_uint(m.tick);
  write_strings(w, m.area_ids);
  w.write_uint(m.registry_entity_defs);
  w.write_uint(m.registry_recipes);
  w.write_uint(m.ecs_entities);
  w.write_uint(m.connections);
  write_list(w, m.connected_players);
  write(w, m.perf);
}

void write_message(MsgpackWriter& w, const SaveComplete&) { w.write_str(SaveComplete::kName); }

void write_message(MsgpackWriter& w, const WorldClock& m) {
  begin_struct_variant(w, WorldClock::kName, 1);
  w.write_uint(m.tick);
}

void write_message(MsgpackWriter& w, const MapMetaUpdated& m) {
  begin_struct_variant(w, MapMetaUpdated::kName, 3);
  w.write_str(m.area_id);
  w.write_str(m.map_display_name);
  write_optional(w, m.map_owner_id);
}

}  // namespace

std::string_view as_str(PortalStatus status) {
  return kPortalStatusNames[static_cast<std::size_t>(status)];
}

std::string_view message_name(const ServerMessage& msg) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kName; }, msg);
}

void write_area_state_head(MsgpackWriter& w, std::string_view area_id) {
  begin_struct_variant(w, AreaState::kName, kAreaStateFields);
  w.write_str(area_id);
}

void write_area_state_tail(MsgpackWriter& w, const std::vector<std::vector<TileKind>>& grid, std::uint32_t map_width,
                           std::uint32_t map_height, std::string_view map_display_name,
                           const std::optional<std::string>& map_owner_id, std::uint64_t world_tick) {
  // The grid's headers count the rows and tiles actually held, so the frame stays well formed
  // even for a map whose grid does not match its recorded size.
  w.write_array_header(grid.size());
  for (const auto& row : grid) {
    w.write_array_header(row.size());
    w.write_forms(tile_forms(), std::span<const TileKind>(row));
  }
  w.write_uint(map_width);
  w.write_uint(map_height);
  w.write_str(map_display_name);
  write_optional(w, map_owner_id);
  w.write_uint(world_tick);
}

void write_state_update_head(MsgpackWriter& w, std::string_view area_id, std::size_t event_count) {
  begin_struct_variant(w, StateUpdate::kName, kStateUpdateFields);
  w.write_str(area_id);
  w.write_array_header(event_count);
}

void write_full_delta_head(MsgpackWriter& w, std::string_view id) {
  w.write_array_header(2);
  w.write_str(id);
  w.write_map_header(1);
  w.write_str("Full");
}

void write_destroy_delta(MsgpackWriter& w, std::string_view id) {
  w.write_array_header(2);
  w.write_str(id);
  w.write_str("Destroy");
}

void write(MsgpackWriter& w, const EntityDelta& v) {
  std::visit(
      [&w, &v](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, DeltaFull>) {
          write_full_delta_head(w, v.id);
          write(w, d.entity);
        } else if constexpr (std::is_same_v<D, DeltaDestroy>) {
          write_destroy_delta(w, v.id);
        } else {
          w.write_array_header(2);
          w.write_str(v.id);
          w.write_map_header(1);
          w.write_str("Position");
          write(w, d.position);
        }
      },
      v.delta);
}

void write(MsgpackWriter& w, const BuildableInfo& v) {
  w.write_array_header(13);
  w.write_str(v.id);
  w.write_str(v.name);
  write_materials(w, v.requirements);
  w.write_uint(v.width);
  w.write_uint(v.height);
  w.write_bool(v.creates_interior);
  w.write_uint(v.interior_w);
  w.write_uint(v.interior_h);
  w.write_uint(v.sprite_x);
  w.write_uint(v.sprite_y);
  w.write_uint(v.render_w);
  w.write_uint(v.render_h);
  w.write_bool(v.drag_to_build);
}

void write(MsgpackWriter& w, const PlantableInfo& v) {
  w.write_array_header(10);
  w.write_str(v.id);
  w.write_str(v.name);
  write_materials(w, v.requirements);
  w.write_uint(v.width);
  w.write_uint(v.height);
  w.write_uint(v.sprite_x);
  w.write_uint(v.sprite_y);
  w.write_uint(v.render_w);
  w.write_uint(v.render_h);
  w.write_bool(v.drag_to_build);
}

void write(MsgpackWriter& w, const RecipeItemLine& v) {
  w.write_array_header(6);
  w.write_str(v.entity_type);
  w.write_uint(v.count);
  w.write_uint(v.sprite_x);
  w.write_uint(v.sprite_y);
  w.write_uint(v.render_w);
  w.write_uint(v.render_h);
}

void write(MsgpackWriter& w, const RecipeInfo& v) {
  w.write_array_header(5);
  w.write_str(v.id);
  w.write_str(v.name);
  write_list(w, v.inputs);
  write_list(w, v.outputs);
  w.write_f64(v.work_required);
}

void write(MsgpackWriter& w, PortalStatus v) { w.write_str(as_str(v)); }

void write(MsgpackWriter& w, const PortalSummary& v) {
  w.write_array_header(7);
  w.write_str(v.portal_id);
  w.write_str(v.owner_player_id);
  w.write_str(v.area_id);
  w.write_str(v.area_display_name);
  w.write_int(v.x);
  w.write_int(v.y);
  write(w, v.status);
}

void write(MsgpackWriter& w, const DebugConnectionInfo& v) {
  w.write_array_header(3);
  w.write_str(v.player_name);
  w.write_uint(v.conn_id);
  write_strings(w, v.subscribed_areas);
}

void write(MsgpackWriter& w, const DebugServerPerf& v) {
  w.write_array_header(13);
  w.write_uint(v.tick_budget_ms);
  w.write_uint(v.window_ticks);
  w.write_f64(v.tick_wall_avg_ms);
  w.write_f64(v.tick_wall_max_ms);
  w.write_uint(v.tick_over_budget_count);
  w.write_map_header(v.systems_ms_per_tick.size());
  for (const auto& [slot, ms] : v.systems_ms_per_tick) {
    w.write_str(slot);
    w.write_f64(ms);
  }
  w.write_f64(v.broadcast_ticks_with_deltas_per_tick);
  w.write_f64(v.broadcast_areas_per_tick);
  w.write_f64(v.broadcast_sends_per_tick);
  w.write_f64(v.broadcast_serialize_calls_per_tick);
  w.write_f64(v.broadcast_payload_bytes_per_tick);
  w.write_f64(v.process_cpu_percent);
  w.write_f64(v.process_memory_mb);
}

void write(MsgpackWriter& w, const ServerMessage& v) {
  std::visit([&w](const auto& m) { write_message(w, m); }, v);
}

EncodeResult encode_server_message(const ServerMessage& msg, std::size_t max_bytes) {
  try {
    MsgpackWriter w(max_bytes);
    write(w, msg);
    return w.take();
  } catch (const std::bad_alloc&) {
    return EncodeError{};
  } catch (const std::length_error&) {
    return EncodeError{};
  }
}

EncodeResult encode_server_message(const ServerMessage& msg) {
  return encode_server_message(msg, std::numeric_limits<std::size_t>::max());
}

}  // namespace ormela
