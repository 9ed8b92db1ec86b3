#pragma once
// The loaded content: entity kinds, recipes and faction goals, read once at start-up and only read
// afterwards.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "registry/entity_def.hpp"
#include "registry/goal_def.hpp"
#include "registry/recipe_def.hpp"
#include "registry/string_map.hpp"

namespace ormela::registry {

struct Registry;

// A loaded and checked registry, or the message of the first content error.
using RegistryLoadResult = std::variant<Registry, std::string>;

struct Registry {
  StringMap<EntityDef> entities;          // resolved definitions by id
  std::vector<RecipeDef> recipes;         // in the order of their files' names; shared ids all kept
  StringMap<GoalDef> faction_goals;       // by goal id

  // Reads `entities`, `recipes` and `faction_goals` under `data_root`, resolves inheritance and runs
  // the content checks. Never returns a partial registry.
  static RegistryLoadResult load(const std::filesystem::path& data_root);

  const EntityDef* get(std::string_view id) const;
  // The first recipe with this id in file-name order.
  const RecipeDef* find_recipe(std::string_view id) const;
  const GoalDef* faction_goal(std::string_view id) const;
  // Definitions with a `buildable` (or `plantable`) section, in map order.
  std::vector<const EntityDef*> buildables() const;
  std::vector<const EntityDef*> plantables() const;
  std::optional<std::pair<SpriteRef, RenderDef>> sprite_render(std::string_view id) const;

  // The content checks: entities, then recipes, then goals. The message of the first failed check,
  // or none when everything passes.
  std::optional<std::string> validate() const;
  std::optional<std::string> validate_faction_goals() const;
};

}  // namespace ormela::registry
