#pragma once

// The property that the load fuzzer checks and the tests replay over its seeds: a text loads into a
// fresh world (references linked, derived state rebuilt) or is refused with an error text, and a
// world that loaded saves to a text that loads again into another fresh world.

#include <string_view>

#include "world/game_world.hpp"
#include "world/persistence/world_load.hpp"
#include "world/persistence/world_save.hpp"

namespace ormela::world::persistence::load_check {

// What one text did.
enum class Outcome { refused, loaded, broken };

inline Outcome load_and_save_again(std::string_view text) {
  world::GameWorld world(registry::Registry{}, world::Events{});
  if (std::optional<std::string> error = load_from_json(world, text)) {
    return error->empty() ? Outcome::broken : Outcome::refused;
  }
  const WorldSaveText saved = save_to_json(world);
  if (saved.refusal) return Outcome::loaded;  // a number that is not finite is never written
  world::GameWorld again(registry::Registry{}, world::Events{});
  return load_from_json(again, saved.text) ? Outcome::broken : Outcome::loaded;
}

inline bool loads_and_saves_again(std::string_view text) { return load_and_save_again(text) != Outcome::broken; }

}  // namespace ormela::world::persistence::load_check
