#pragma once

// Which side of a site its workers stand on. What a finished site moves off its footprint, and what
// work makes, is put down only where a walk from the worker's cell reaches: a footprint that closes
// a walled pocket has two sides, and only the worker's side is sure to be the one pawns come from.
// A blueprint or planting site keeps the cell of the last pawn that worked on it or brought it
// materials, since it is finished later in the tick (or later still, when its last material comes
// after its work), when its builders may have gone.

#include <cstdint>
#include <optional>
#include <string_view>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::items {

using world::Entity;
using world::GameWorld;

// The cell beside a site that its last worker stood on. Kept while the server runs, not saved: a
// loaded site takes it again from its next worker.
struct WorkedFrom {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const WorkedFrom&, const WorkedFrom&) = default;
};

// The cell the pawn stands on, when it stands in `area`; none otherwise (or without position).
std::optional<I32Pair> standing_cell(const GameWorld& world, Entity pawn, std::string_view area);

// Notes on the site the cell the pawn stands on, when the pawn stands in the site's area.
void note_worked_from(GameWorld& world, Entity site, Entity pawn);

// The cell noted on the site, which then forgets it (the site is finished); none when no worker
// was noted.
std::optional<I32Pair> take_worked_from(GameWorld& world, Entity site);

}  // namespace ormela::items
