/*
 * Reads a recipe by running the generic record reader over its field table.
 */
#include "registry/recipe_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

RecipeDef read_recipe_def(const toml::table& root) { return read_record<RecipeDef>(root, ArrayMode::IgnoreExtra); }

}  // namespace ormela::registry
