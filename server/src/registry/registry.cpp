/*
 * Builds the registry from the content folders and answers lookups on it. Loading parses the
 * entity files, resolves inheritance across them, then adds recipes and goals and runs the content
 * checks last, since these look at the finished whole. Failures travel as `LoadError` up to
 * `load`, which turns them into the message alternative of its result. Lookups return pointers
 * into the registry's own containers, so they hold only while those entries stay in place.
 */
#include "registry/registry.hpp"

#include "registry/inheritance.hpp"
#include "registry/loader.hpp"

namespace ormela::registry {

namespace {

constexpr std::string_view kEntitiesFolder = "entities";
constexpr std::string_view kRecipesFolder = "recipes";
constexpr std::string_view kGoalsFolder = "faction_goals";

template <class Map>
auto find_in(const Map& map, std::string_view id) -> const typename Map::mapped_type* {
  const auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

Registry load_or_throw(const std::filesystem::path& data_root) {
  using namespace registry;
  // Keyed by id before inheritance is resolved, so an entity may extend one whose file sorts
  // later.
  StringMap<ParsedEntity> parsed;
  for (const auto& file : list_definition_files(data_root / kEntitiesFolder)) {
    const std::string path = file.string();
    ParsedEntity entity = parse_entity_toml(read_text_file(file), path);
    // Both alternatives carry an `id`; it is copied out because the entity itself is moved into
    // the map next.
    std::string id = std::visit([](const auto& e) { return e.id; }, entity);
    // A later file with the same id replaces the earlier one.
    parsed.insert_or_assign(std::move(id), std::move(entity));
  }

  Registry out;
  out.entities = resolve_all_entities(parsed);
  parsed.clear();

  for (const auto& file : list_definition_files(data_root / kRecipesFolder)) {
    out.recipes.push_back(parse_recipe_toml(read_text_file(file), file.string()));
  }
  for (const auto& file : list_definition_files(data_root / kGoalsFolder)) {
    GoalDef goal = parse_goal_toml(read_text_file(file), file.string());
    std::string id = goal.id;
    // As with entities, the last file with a given goal id wins, whereas recipes keep duplicates
    // and `find_recipe` returns the first.
    out.faction_goals.insert_or_assign(std::move(id), std::move(goal));
  }

  if (auto failure = out.validate()) throw LoadError(*failure);
  return out;
}

}  // namespace

RegistryLoadResult Registry::load(const std::filesystem::path& data_root) {
  try {
    return load_or_throw(data_root);
  } catch (const LoadError& e) {
    // Only `LoadError` becomes a message; other exceptions pass through to the caller.
    return std::string(e.what());
  }
}

const EntityDef* Registry::get(std::string_view id) const { return find_in(entities, id); }

const RecipeDef* Registry::find_recipe(std::string_view id) const {
  for (const RecipeDef& recipe : recipes) {
    if (recipe.id == id) return &recipe;
  }
  return nullptr;
}

const GoalDef* Registry::faction_goal(std::string_view id) const { return find_in(faction_goals, id); }

std::vector<const EntityDef*> Registry::buildables() const {
  std::vector<const EntityDef*> out;
  for (const auto& [id, def] : entities) {
    if (def.buildable) out.push_back(&def);
  }
  return out;
}

std::vector<const EntityDef*> Registry::plantables() const {
  std::vector<const EntityDef*> out;
  for (const auto& [id, def] : entities) {
    if (def.plantable) out.push_back(&def);
  }
  return out;
}

std::optional<std::pair<SpriteRef, RenderDef>> Registry::sprite_render(std::string_view id) const {
  const EntityDef* def = get(id);
  if (def == nullptr) return std::nullopt;
  return std::pair{def->sprite, def->render};
}

}  // namespace ormela::registry
