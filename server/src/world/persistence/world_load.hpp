#pragma once

// Loading: the whole snapshot text is read and checked before anything in the world changes; then
// the world's state is replaced by the snapshot's maps, portal edges, entities and tick, the saved
// references are resolved and the derived state is rebuilt.

#include <optional>
#include <string>
#include <string_view>

#include "world/game_world.hpp"

namespace ormela::world::persistence {

// Nothing on success; otherwise the error text, and the world is exactly as it was:
// "JSON parse error: {reader's message}", "Unsupported save version: {n}", or
// "map '{id}' grid does not match its width and height" for a map whose grid does not have
// `height` rows of `width` tiles.
std::optional<std::string> load_from_json(world::GameWorld& world, std::string_view text);

}  // namespace ormela::world::persistence
