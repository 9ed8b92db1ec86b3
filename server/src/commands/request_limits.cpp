/*
 * Builds the refusal texts from the limits themselves, so the two agree.
 */
#include "commands/request_limits.hpp"

namespace ormela::server::commands {

std::string name_too_long_text() { return "Name too long (at most " + std::to_string(kMaxNameBytes) + " bytes)"; }

std::string area_id_too_long_text() {
  return "Area id too long (at most " + std::to_string(kMaxAreaIdBytes) + " bytes)";
}

bool refuse_long_name(const CommandContext& ctx, std::string_view name) {
  // Counts bytes, not characters: 32 two-byte letters fit, 33 do not.
  if (name.size() <= kMaxNameBytes) return false;
  ctx.refuse(name_too_long_text());
  return true;
}

}  // namespace ormela::server::commands
