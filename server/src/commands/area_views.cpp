#include "commands/area_views.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "views/serialize.hpp"

namespace ormela::server::commands {
namespace {

// Room reserved before a view is written: most entity records and tiles are smaller, so the buffer
// seldom grows while it is written.
constexpr std::size_t kHeadBytesEstimate = 128;
constexpr std::size_t kEntityBytesEstimate = 256;
constexpr std::size_t kTileBytesEstimate = 9;  // the longest tile name and its header
constexpr std::size_t kRowHeaderBytes = 3;

constexpr bool every_tile_name_fits() {
  for (const std::string_view name : kTileKindNames) {
    if (1 + name.size() > kTileBytesEstimate) return false;  // a short string's header is one byte
  }
  return true;
}
static_assert(every_tile_name_fits(), "a tile's encoded form must fit its room");

// The encoded form of each tile kind, written once by the writer itself so that the grid's bytes
// are the writer's own.
struct TileBytes {
  std::array<std::array<std::uint8_t, kTileBytesEstimate>, kTileKindNames.size()> bytes{};
  std::array<std::uint8_t, kTileKindNames.size()> size{};

  TileBytes() {
    for (std::size_t k = 0; k < kTileKindNames.size(); ++k) {
      MsgpackWriter w;
      write(w, static_cast<TileKind>(k));
      size[k] = static_cast<std::uint8_t>(w.size());
      std::copy_n(w.bytes().begin(), size[k], bytes[k].begin());
    }
  }
};

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_array_header(std::vector<std::uint8_t>& out, std::size_t count) {
  MsgpackWriter header;
  header.write_array_header(count);
  append(out, header.bytes());
}

// Appends the map's part of the view (the same bytes as `write_area_state_tail`): each row's room
// is made at once and its tiles copied in from their encoded forms, which costs a small part of
// writing every tile through the writer (the grid is most of an island's view).
void append_area_state_tail(std::vector<std::uint8_t>& out, const world::Carte& map, std::uint64_t tick) {
  static const TileBytes tiles;
  append_array_header(out, map.grid.size());
  for (const auto& row : map.grid) {
    append_array_header(out, row.size());
    std::size_t row_bytes = 0;
    for (const TileKind tile : row) row_bytes += tiles.size[static_cast<std::size_t>(tile)];
    // Each tile copies its whole fixed-size slot (one small constant copy, no length-driven
    // call) and the cursor moves on by its real size; the slack past the row is cut off after.
    const std::size_t at = out.size();
    out.resize(at + row_bytes + kTileBytesEstimate);
    std::uint8_t* cursor = out.data() + at;
    for (const TileKind tile : row) {
      const auto k = static_cast<std::size_t>(tile);
      std::memcpy(cursor, tiles.bytes[k].data(), kTileBytesEstimate);
      cursor += tiles.size[k];
    }
    out.resize(at + row_bytes);
  }
  // The fields after the grid, by the writer: they follow an empty grid's header in its output.
  MsgpackWriter rest;
  write_area_state_tail(rest, {}, map.width, map.height, map.display_name, map.owner_id, tick);
  MsgpackWriter empty_grid;
  empty_grid.write_array_header(0);
  append(out, rest.bytes().subspan(empty_grid.size()));
}

}  // namespace

AreaView encode_area_view(const world::GameWorld& world, const std::string& area_id, const world::Carte& map,
                          FramePool& pool) {
  const std::vector<world::Entity> listed = world::entities_listed_in_area(world, area_id);
  std::size_t estimate = kHeadBytesEstimate + area_id.size() + map.display_name.size() +
                         listed.size() * kEntityBytesEstimate;
  for (const auto& row : map.grid) estimate += kRowHeaderBytes + row.size() * kTileBytesEstimate;
  MsgpackWriter w(pool.take(estimate));
  write_area_state_head(w, area_id);
  world::write_entity_views(w, world, listed);
  std::vector<std::uint8_t> bytes = w.take();
  append_area_state_tail(bytes, map, world.tick);
  return AreaView{pool.share(std::move(bytes)), listed.size()};
}

const AreaView& AreaViews::view_of(const world::GameWorld& world, const std::string& area_id,
                                   const world::Carte& map, FramePool& pool) {
  if (tick_ != world.tick) {
    views_.clear();
    tick_ = world.tick;
  }
  auto it = views_.find(area_id);
  if (it == views_.end()) it = views_.emplace(area_id, encode_area_view(world, area_id, map, pool)).first;
  return it->second;
}

void AreaViews::clear() {
  views_.clear();
  tick_.reset();
}

}  // namespace ormela::server::commands
