#pragma once

#include "world/ecs.hpp"

namespace ormela::world {

// Ties an entity to the faction entity it belongs to.
struct FactionMember {
  world::Entity faction;
  friend bool operator==(const FactionMember&, const FactionMember&) = default;
};

}  // namespace ormela::world
