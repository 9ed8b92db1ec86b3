#pragma once
// Finding and reading the content files. Every failure is a `LoadError` with the message that ends
// start-up.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "registry/entity_def.hpp"
#include "registry/entity_patch.hpp"
#include "registry/goal_def.hpp"
#include "registry/recipe_def.hpp"

namespace ormela::registry {

class LoadError : public std::runtime_error {
 public:
  explicit LoadError(const std::string& message) : std::runtime_error(message) {}
};

// One entity file before inheritance.
using ParsedEntity = std::variant<EntityDef, EntityExtendsFile>;

// The `.toml` files directly in `folder`, sorted by the bytes of their names. A path that is not
// a directory yields nothing.
std::vector<std::filesystem::path> list_definition_files(const std::filesystem::path& folder);

// The whole file as text; fails when it cannot be read or is not UTF-8.
std::string read_text_file(const std::filesystem::path& path);

// `path` is used only in messages.
ParsedEntity parse_entity_toml(std::string_view text, const std::string& path);
RecipeDef parse_recipe_toml(std::string_view text, const std::string& path);
GoalDef parse_goal_toml(std::string_view text, const std::string& path);

}  // namespace ormela::registry
