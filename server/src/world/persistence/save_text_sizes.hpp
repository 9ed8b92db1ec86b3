#pragma once

#include <cstddef>

namespace ormela::world::persistence {

// Rough sizes of the parts of a save's text, generous rather than short, for the room the text is
// given before it is written: a saved entity takes a few hundred bytes (a pawn over a thousand, an
// item under three hundred), a tile its name in quotes.
inline constexpr std::size_t kSaveDocumentBytes = 128;
inline constexpr std::size_t kSaveBytesPerMap = 160;
inline constexpr std::size_t kSaveBytesPerTile = 9;
inline constexpr std::size_t kSaveBytesPerPortal = 96;
inline constexpr std::size_t kSaveBytesPerEntity = 512;

}  // namespace ormela::world::persistence
