#pragma once

// The full view of an area for clients (`AreaState`: its map and every entity in it), written
// straight from the world into one buffer, and the per-tick store that lets every request for an
// area in one tick share a single encoding of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "frame_pool.hpp"
#include "messages.hpp"
#include "world/cartographer.hpp"
#include "world/game_world.hpp"

namespace ormela::server::commands {

// An area's encoded view and how many entities it lists.
struct AreaView {
  SharedEncodedMessage frame;
  std::size_t entity_count = 0;
};

// Writes the area's `AreaState` as of now into a buffer from `pool`: the same bytes as encoding
// the message built from the world, without building it. Throws std::bad_alloc when the buffer
// cannot grow.
AreaView encode_area_view(const world::GameWorld& world, const std::string& area_id, const world::Carte& map,
                          FramePool& pool);

// The views asked for in the current tick, each built on the first request for its area and then
// shared. A view stands for the area as it was when it was built: what changes later in the tick
// reaches the area's subscribers in that tick's update. Owned by the game loop.
class AreaViews {
 public:
  // The area's view for the world's current tick.
  const AreaView& view_of(const world::GameWorld& world, const std::string& area_id, const world::Carte& map,
                          FramePool& pool);
  // Forgets every view (the loop calls it as each tick begins).
  void clear();

 private:
  std::optional<std::uint64_t> tick_;
  std::unordered_map<std::string, AreaView> views_;
};

}  // namespace ormela::server::commands
