#pragma once

// The starting colonist record of a new player. It travels in the InitializeNewPlayer request and
// belongs to the client messages; until that header is part of this build the same record is
// declared here.

#if __has_include("client_messages.hpp")
#include "client_messages.hpp"
#else
#include <cstdint>
#include <string>

namespace ormela {

// One starting colonist of a new player: given name, family name and sprite-sheet cell.
struct ColonistSetup {
  std::string name_first;
  std::string name_last;
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  friend bool operator==(const ColonistSetup&, const ColonistSetup&) = default;
};

}  // namespace ormela
#endif
