/*
 * Decodes a goal table through the generic record reader in `IgnoreExtra` mode.
 */
#include "registry/goal_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

GoalDef read_goal_def(const toml::table& root) { return read_record<GoalDef>(root, ArrayMode::IgnoreExtra); }

}  // namespace ormela::registry
