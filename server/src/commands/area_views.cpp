/*
 * Encodes an area's entities and map into one pooled buffer and stores the result by area id. The
 * first request in a tick pays for the encoding, and later ones get the stored view until the tick
 * changes or the store is cleared.
 */
#include "commands/area_views.hpp"

#include <vector>

#include "views/serialize.hpp"

namespace ormela::server::commands {
namespace {

// Room reserved before a view is written: most entity records and tiles are smaller, so the buffer
// seldom grows while it is written.
constexpr std::size_t kHeadBytesEstimate = 128;
constexpr std::size_t kEntityBytesEstimate = 256;
constexpr std::size_t kTileBytesEstimate = kTileFormBytes;
// A MessagePack array of 16 to 65535 items has a 3-byte header, so shorter rows are slightly
// overestimated.
constexpr std::size_t kRowHeaderBytes = 3;

}  // namespace

AreaView encode_area_view(const world::GameWorld& world, const std::string& area_id, const world::Carte& map,
                          FramePool& pool) {
  const std::vector<world::Entity> listed = views::entities_listed_in_area(world, area_id);
  std::size_t estimate = kHeadBytesEstimate + area_id.size() + map.display_name.size() +
                         listed.size() * kEntityBytesEstimate;
  for (const auto& row : map.grid) estimate += kRowHeaderBytes + row.size() * kTileBytesEstimate;
  MsgpackWriter w(pool.take(estimate));
  write_area_state_head(w, area_id);
  views::write_entity_views(w, world, listed);
  write_area_state_tail(w, map.grid, map.width, map.height, map.display_name, map.owner_id, world.tick);
  return AreaView{pool.share(w.take()), listed.size()};
}

const AreaView& AreaViews::view_of(const world::GameWorld& world, const std::string& area_id,
                                   const world::Carte& map, FramePool& pool) {
  // An empty tick_ equals no tick, so the first call after clear() also starts afresh.
  if (tick_ != world.tick) {
    views_.clear();
    tick_ = world.tick;
  }
  auto it = views_.find(area_id);
  // References into the map survive later insertions, but not the next clearing. If encoding
  // throws, nothing is stored.
  if (it == views_.end()) it = views_.emplace(area_id, encode_area_view(world, area_id, map, pool)).first;
  return it->second;
}

void AreaViews::clear() {
  views_.clear();
  tick_.reset();
}

}  // namespace ormela::server::commands
