#pragma once

// Bounds on the text a client sends: the names it gives (a player, a faction, an island, a
// colonist) and the area ids in its requests. A name is copied into everything its owner holds,
// so a long one would multiply through the world; a request past a bound is refused whole.

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/command_context.hpp"

namespace ormela::server::commands {

inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxAreaIdBytes = 128;

// "Name too long (at most 64 bytes)".
std::string name_too_long_text();
// "Area id too long (at most 128 bytes)".
std::string area_id_too_long_text();

// Refuses with the text above, and says so, when the name is longer than the bound.
bool refuse_long_name(const CommandContext& ctx, std::string_view name);

// Refuses, and says so, when the request carries an area id longer than the bound.
template <class Request>
bool refuse_long_area_id(const CommandContext& ctx, const Request& request) {
  if constexpr (requires { request.area_id.size(); }) {
    if (request.area_id.size() > kMaxAreaIdBytes) {
      ctx.refuse(area_id_too_long_text());
      return true;
    }
  }
  return false;
}

}  // namespace ormela::server::commands
