#include "messages.hpp"

#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace ormela {
namespace {

// The heads and the tail below write some of a message's fields by hand, so that the server can
// write a message in pieces straight from the world (the broadcast writes every area's StateUpdate
// this way each tick, an AreaState is written around its entity views) and a map's grid as copies
// of the tiles' encoded forms. Their field order and counts are the tables', checked here.
static_assert(field_is<server_msg::StateUpdate, 0>(&server_msg::StateUpdate::area_id));
static_assert(field_is<server_msg::StateUpdate, 1>(&server_msg::StateUpdate::events));
static_assert(kFieldCount<server_msg::StateUpdate> == 2);
static_assert(field_is<EntityDelta, 0>(&EntityDelta::id));
static_assert(field_is<EntityDelta, 1>(&EntityDelta::delta));
static_assert(kFieldCount<EntityDelta> == 2);
static_assert(NewtypeAlternative<DeltaFull> && field_is<DeltaFull, 0>(&DeltaFull::entity));
static_assert(kFieldCount<DeltaDestroy> == 0);
static_assert(field_is<server_msg::AreaState, 0>(&server_msg::AreaState::area_id));
static_assert(field_is<server_msg::AreaState, 1>(&server_msg::AreaState::entities));
static_assert(field_is<server_msg::AreaState, 2>(&server_msg::AreaState::grid));
static_assert(field_is<server_msg::AreaState, 3>(&server_msg::AreaState::map_width));
static_assert(field_is<server_msg::AreaState, 4>(&server_msg::AreaState::map_height));
static_assert(field_is<server_msg::AreaState, 5>(&server_msg::AreaState::map_display_name));
static_assert(field_is<server_msg::AreaState, 6>(&server_msg::AreaState::map_owner_id));
static_assert(field_is<server_msg::AreaState, 7>(&server_msg::AreaState::world_tick));
static_assert(kFieldCount<server_msg::AreaState> == 8);

// An AreaState is written by its head and tail for its grid's sake; every other message by its
// table.
template <class M>
void write_message(MsgpackWriter& w, const M& m) {
  if constexpr (std::is_same_v<M, server_msg::AreaState>) {
    write_area_state_head(w, m.area_id);
    record_msgpack::write_value(w, m.entities);
    write_area_state_tail(w, m.grid, m.map_width, m.map_height, m.map_display_name, m.map_owner_id, m.world_tick);
  } else {
    write_alternative(w, m);
  }
}

}  // namespace

std::string_view as_str(PortalStatus status) {
  return kPortalStatusNames[static_cast<std::size_t>(status)];
}

std::string_view message_name(const ServerMessage& msg) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kName; }, msg);
}

void write_area_state_head(MsgpackWriter& w, std::string_view area_id) {
  begin_alternative<server_msg::AreaState>(w);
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
  record_msgpack::write_value(w, map_owner_id);
  w.write_uint(world_tick);
}

void write_state_update_head(MsgpackWriter& w, std::string_view area_id, std::size_t event_count) {
  begin_alternative<server_msg::StateUpdate>(w);
  w.write_str(area_id);
  w.write_array_header(event_count);
}

void write_full_delta_head(MsgpackWriter& w, std::string_view id) {
  w.write_array_header(kFieldCount<EntityDelta>);
  w.write_str(id);
  begin_alternative<DeltaFull>(w);
}

void write_destroy_delta(MsgpackWriter& w, std::string_view id) {
  w.write_array_header(kFieldCount<EntityDelta>);
  w.write_str(id);
  write_alternative(w, DeltaDestroy{});
}

void write(MsgpackWriter& w, PortalStatus v) { w.write_str(as_str(v)); }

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
