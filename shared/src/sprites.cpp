/*
 * Tests a cell against inclusive bounds: (14, 7) passes, (15, 7) fails.
 */
#include "sprites.hpp"

namespace ormela {

bool is_valid_colonist_sprite(std::uint32_t x, std::uint32_t y) {
  return x >= kColonistSpriteMinX && x <= kColonistSpriteMaxX && y >= kColonistSpriteMinY &&
         y <= kColonistSpriteMaxY;
}

}  // namespace ormela
