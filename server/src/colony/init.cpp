/*
 * Founds colonies for players and computer factions, lists what can be built, planted and crafted,
 * and edits a faction's goals. The founding calls make their checks first, then find or create the
 * faction and hand it to the island generator, which returns the new map's id. The catalogues only
 * read the registry and join each definition with its sprite. Goals live in a component on the
 * faction entity, so the goal calls look the faction up first. Bad requests come back as refusals,
 * while a missing sprite is a fatal error.
 */
#include "colony/init.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "world/faction_ownership.hpp"
#include "utils/fatal_error.hpp"
#include "colony/island_gen.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"
#include "orders/actions.hpp"
#include "orders/placement_bounds.hpp"

namespace ormela::colony {

using world::Entity;
using world::Refused;
using world::SpawnContext;

namespace {

// Meant for log lines; refusal texts put their own quotes around the id.
std::string in_quotes(std::string_view client_text) { return "'" + utils::log_safe(client_text) + "'"; }

// A player counts as set up once the player has a home area, or once the island "map_{player}"
// exists at all: generating it again would lay new tiles under whatever still stands on the old
// one.
bool player_already_initialized(const GameWorld& world, std::string_view player) {
  return find_player_area(world, player).has_value() || world.cartographer.get_map(player_map(player)) != nullptr;
}

// Keeps the order and any repeated types: one output line for each input line.
std::vector<MaterialCount> material_lines(const std::vector<registry::ItemCount>& items) {
  std::vector<MaterialCount> out;
  out.reserve(items.size());
  for (const registry::ItemCount& item : items) out.emplace_back(EntityType(item.type), item.count);
  return out;
}

// The footprint a catalogue shows: the definition's size, else its render size.
U32Pair footprint_of(const registry::EntityDef& def) {
  return def.size ? *def.size : U32Pair{def.render.width, def.render.height};
}

// Throws instead of refusing, because the ids come from the registry's own definitions and not
// from the player's request. The message states the assumption that was broken.
std::pair<registry::SpriteRef, registry::RenderDef> sprite_or_die(const registry::Registry& registry,
                                                                  std::string_view id, std::string_view message) {
  auto found = registry.sprite_render(id);
  if (!found) throw utils::FatalError(std::string(message));
  return *found;
}

// One item without a sprite ends the whole call, so a returned list is never missing a line.
std::vector<RecipeItemLine> recipe_lines(const registry::Registry& registry,
                                         const std::vector<registry::ItemCount>& items, std::string_view message) {
  std::vector<RecipeItemLine> out;
  out.reserve(items.size());
  for (const registry::ItemCount& item : items) {
    const auto [sprite, render] = sprite_or_die(registry, item.type, message);
    out.push_back(RecipeItemLine{item.type, item.count, sprite.x, sprite.y, render.width, render.height});
  }
  return out;
}

// Null when the faction carries no goal list. Adding and removing then refuse, listing gives an
// empty list, and founding a computer faction goes on without goals.
FactionGoals* goals_of(GameWorld& world, Entity faction) { return world.ecs.get<FactionGoals>(faction); }

std::string goal_in_area(std::string_view goal_id, std::string_view area) {
  return "'" + std::string(goal_id) + "' in area '" + std::string(area) + "'";
}

}  // namespace

// Both refusals come before the faction is created, so a refused call leaves the world as it was.
// An empty island name becomes "{player}'s Island", and an empty colonist list founds an island
// without colonists. The returned id is the one player_map gives, which makes a second call for
// the same player fail the first check.
Result<std::string> initialize_player(GameWorld& world, std::string_view player, std::string_view island_name,
                                         std::span<const ColonistSetup> colonists) {
  if (player_already_initialized(world, player)) return Refused{"Player already initialized"};
  if (colonists.size() > colony::kMaxColonists) return Refused{too_many_colonists_text()};
  const Entity faction = world::find_or_create_faction(world, player, player);
  std::string area = colony::init_island_for_new_player(world, faction, player, island_name, colonists);
  utils::log_line("[game] New player " + in_quotes(player) + " embarked -> area " + in_quotes(area) + " (" +
                  std::to_string(world.ecs.size()) + " entities)");
  return area;
}

std::vector<BuildableInfo> get_buildables(const GameWorld& world) {
  std::vector<BuildableInfo> out;
  for (const registry::EntityDef* def : world.registry.buildables()) {
    // Dereferenced without a test: this relies on buildables() listing only definitions that have
    // the section.
    const registry::BuildableDef& b = *def->buildable;
    const auto [sprite, render] = sprite_or_die(world.registry, def->id, "buildable def exists in registry");
    const U32Pair size = footprint_of(*def);
    U32Pair interior{0, 0};
    // The interior stays 0 x 0 for a definition that creates none; one that creates an interior
    // but names no size gets the default size.
    if (b.creates_interior) interior = b.interior_size.value_or(U32Pair{orders::kDefaultInteriorWidth, orders::kDefaultInteriorHeight});
    // The values are passed by position and neighbours such as width and height share a type, so a
    // swapped pair would still compile.
    out.push_back(BuildableInfo{def->id, def->display_name, material_lines(b.requirements), size.first, size.second,
                                b.creates_interior, interior.first, interior.second, sprite.x, sprite.y, render.width,
                                render.height, b.drag_to_build});
  }
  return out;
}

// Works like get_buildables but without an interior; the requirements come from the plantable
// section.
std::vector<PlantableInfo> get_plantables(const GameWorld& world) {
  std::vector<PlantableInfo> out;
  for (const registry::EntityDef* def : world.registry.plantables()) {
    const registry::PlantableDef& p = *def->plantable;
    const auto [sprite, render] = sprite_or_die(world.registry, def->id, "plantable def exists in registry");
    const U32Pair size = footprint_of(*def);
    out.push_back(PlantableInfo{def->id, def->display_name, material_lines(p.requirements), size.first, size.second,
                                sprite.x, sprite.y, render.width, render.height, p.drag_to_build});
  }
  return out;
}

// Only an unknown id is refused. A workshop kind that no recipe names gives an empty list, which
// is a normal answer.
Result<std::vector<RecipeInfo>> get_recipes(const GameWorld& world, std::string_view workshop_id) {
  const std::optional<Entity> workshop = world.entity_by_id(workshop_id);
  if (!workshop) return Refused{"Workshop not found"};
  const Workshop* w = world.ecs.get<Workshop>(*workshop);
  const std::string kind = w != nullptr ? w->workshop_type : std::string();
  std::vector<RecipeInfo> out;
  for (const registry::RecipeDef& recipe : world.registry.recipes) {
    // Searching for the kind, rather than looping over the matches, adds a recipe once even if its
    // list repeats the kind.
    if (std::find(recipe.workshops.begin(), recipe.workshops.end(), kind) == recipe.workshops.end()) continue;
    out.push_back(RecipeInfo{recipe.id, recipe.name,
                             recipe_lines(world.registry, recipe.inputs, "recipe input entity validated at registry load"),
                             recipe_lines(world.registry, recipe.outputs, "recipe output entity validated at registry load"),
                             recipe.work_required});
  }
  return out;
}

// The goal id is checked before the faction is looked up, so an unknown goal never creates a
// faction. The later refusals can come after one was created.
Result<Done> add_faction_goal(GameWorld& world, std::string_view player, std::string_view goal_id,
                                 std::string_view area) {
  if (world.registry.faction_goal(goal_id) == nullptr) {
    return Refused{"Unknown faction goal '" + std::string(goal_id) + "'"};
  }
  const Entity faction = world::find_or_create_faction(world, player, player);
  FactionGoals* goals = goals_of(world, faction);
  if (goals == nullptr) return Refused{"Faction has no goal list"};
  const FactionGoal goal{std::string(goal_id), std::string(area)};
  // A goal is the pair of id and area, so the same goal may be active in two areas at once.
  if (std::find(goals->goals.begin(), goals->goals.end(), goal) != goals->goals.end()) {
    return Refused{"Goal '" + std::string(goal_id) + "' already active in area '" + std::string(area) + "'"};
  }
  // Takes the size before the new goal is added. Since the duplicate test runs first, repeating a
  // goal on a full list is reported as a duplicate and not as a full list.
  if (std::optional<std::string> full = orders::goal_bound_refusal(goals->goals.size())) return Refused{std::move(*full)};
  goals->goals.push_back(goal);
  utils::log_line("[game] Faction " + in_quotes(player) + " added goal " + in_quotes(goal_id) + " in " +
                  in_quotes(area));
  return Done{};
}

// Returns a copy, so later changes to the faction's goals do not show in it. The world is not
// const because asking for a player without a faction creates one.
std::vector<FactionGoal> list_faction_goals(GameWorld& world, std::string_view player) {
  const Entity faction = world::find_or_create_faction(world, player, player);
  const FactionGoals* goals = goals_of(world, faction);
  return goals != nullptr ? goals->goals : std::vector<FactionGoal>{};
}

// The id is not looked up in the registry, so a goal stays removable even if no definition bears
// its name any more.
Result<Done> remove_faction_goal(GameWorld& world, std::string_view player, std::string_view goal_id,
                                    std::string_view area) {
  const Entity faction = world::find_or_create_faction(world, player, player);
  FactionGoals* goals = goals_of(world, faction);
  if (goals == nullptr) return Refused{"Faction has no goal list"};
  // The number erased doubles as the test for whether the goal was there; both id and area must
  // match.
  const std::size_t removed = std::erase_if(
      goals->goals, [&](const FactionGoal& g) { return g.def_id == goal_id && g.area_id == area; });
  if (removed == 0) return Refused{"No active goal " + goal_in_area(goal_id, area)};
  utils::log_line("[game] Faction " + in_quotes(player) + " removed goal " + in_quotes(goal_id) + " in " +
                  in_quotes(area));
  return Done{};
}

// On a blocking cell the call ends silently: no creature, no log line and nothing returned to tell
// the caller.
void debug_spawn_goblin(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y) {
  if (world.cartographer.is_blocking(area, x, y)) return;
  (void)world.spawn(kDebugCreatureDef, SpawnContext::at(area, x, y));
  utils::log_line("[game] DebugSpawnGoblin at (" + std::to_string(x) + "," + std::to_string(y) + ") in " +
                  in_quotes(area));
}

// init_island joins the same prefix and owner id by itself. The two must stay in step, or the
// checks here would look for an island under the wrong id.
std::string player_map(std::string_view owner) { return std::string(world::kPlayerMapPrefix) + std::string(owner); }

// Every refusal comes before the faction is found or created, so a refused call changes nothing. A
// colonist count of 0 is accepted and raised to 1 by init_island_for_faction.
Result<std::string> debug_spawn_faction(GameWorld& world, std::string_view faction_id,
                                           std::uint32_t colonist_count) {
  const std::string area = player_map(faction_id);
  if (world.cartographer.get_map(area) != nullptr) {
    return Refused{"Faction '" + std::string(faction_id) + "' already exists"};
  }
  if (!world::player_name_available(world, faction_id)) {
    return Refused{world::player_name_not_available_text(faction_id)};
  }
  // A player's faction, connected or not, is never taken over: it would keep its player's name,
  // count toward no bound, and be planned for as if the computer owned it.
  if (const std::optional<Entity> existing = world::find_faction(world, faction_id);
      existing && !world::is_computer_faction(world, *existing)) {
    return Refused{world::player_name_not_available_text(faction_id)};
  }
  if (colonist_count > colony::kMaxColonists) return Refused{too_many_colonists_text()};
  // With 255 computer factions one more is let in; with 256 the call is refused.
  if (world::count_computer_factions(world) >= kMaxComputerFactions) return Refused{too_many_factions_text()};

  const std::string name = world::computer_faction_display_name(faction_id);
  const Entity faction = world::find_or_create_faction(world, faction_id, name);
  // Replaces the list rather than adding to it, so a computer faction found again starts from the
  // defaults. The goals can name the area before the island exists because its id depends only on
  // the faction id.
  if (FactionGoals* goals = goals_of(world, faction)) goals->goals = default_debug_faction_goals(area);
  std::string island = colony::init_island_for_faction(world, faction, faction_id, name, colonist_count);
  utils::log_line("[game] DebugSpawnFaction " + in_quotes(faction_id) + " -> area " + in_quotes(island) + " (" +
                  std::to_string(colonist_count) + " colonists)");
  return island;
}

// Built from the constant that the checks compare with, so the text follows when the limit
// changes.
std::string too_many_colonists_text() {
  return "Too many colonists (at most " + std::to_string(kMaxColonists) + ")";
}

std::string too_many_factions_text() {
  return "Too many factions (at most " + std::to_string(kMaxComputerFactions) + ")";
}

// Gives one goal per entry of the constant list, in its order and all bound to the same area. The
// ids are not checked against the registry here, unlike in add_faction_goal.
std::vector<FactionGoal> default_debug_faction_goals(std::string_view area) {
  std::vector<FactionGoal> goals;
  for (std::string_view goal : kDefaultDebugFactionGoals) goals.push_back(FactionGoal{std::string(goal), std::string(area)});
  return goals;
}

}  // namespace ormela::colony
