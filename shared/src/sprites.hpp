#pragma once

#include <cstdint>

namespace ormela {

// A sprite-sheet cell: column x, row y.
struct SpriteCoord {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const SpriteCoord&, const SpriteCoord&) = default;
};

// The colonist sprites fill the block of columns 10..14 and rows 1..7 of the sheet.
inline constexpr std::uint32_t kColonistSpriteMinX = 10;
inline constexpr std::uint32_t kColonistSpriteMaxX = 14;
inline constexpr std::uint32_t kColonistSpriteMinY = 1;
inline constexpr std::uint32_t kColonistSpriteMaxY = 7;
// The cell used in place of one that is not a colonist sprite.
inline constexpr SpriteCoord kDefaultColonistSprite{kColonistSpriteMinX, kColonistSpriteMinY};

// Whether (x, y) is one of the 35 colonist sprite cells.
bool is_valid_colonist_sprite(std::uint32_t x, std::uint32_t y);

}  // namespace ormela
