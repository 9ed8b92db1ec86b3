/*
 * Applies the lasting effects of finished work to the world: a finished recipe becomes items on
 * the ground and a shorter workshop queue, a planting site turns into a working plant in place,
 * and listed items leave the inventories. The finishing functions look up what they need first and
 * return before changing anything when a piece is missing. They copy the definition and the
 * position before calling helpers that change the world, so later steps do not read them through
 * old pointers. The workshop, plant or holder is marked dirty after its components have been
 * changed. The neighbour and tile searches only answer a question and change nothing.
 */
#include "items/work_completion.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "utils/log.hpp"
#include "world/definition_look.hpp"
#include "world/game_time.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"
#include "world/queries.hpp"
#include "world/spawn.hpp"

namespace ormela::items {
namespace {

// (dx, dy) of the output candidates, in the order they are tried.
constexpr std::array<std::pair<int, int>, 8> kOutputOffsets = {
    {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares b with the room left above a, since the sum itself would wrap: with a two below the
  // maximum, b = 2 still adds exactly, while b = 3 gives the maximum.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The stack limit an item of this kind is spawned with.
std::uint32_t stack_limit_of(const registry::EntityDef* def) {
  // A missing definition, one without stack data and a stated maximum of 0 all give 1, so callers
  // never see a limit of 0.
  return def != nullptr && def->item_stack && def->item_stack->max != 0 ? def->item_stack->max : 1;
}

// The spoil tick an item of this kind spawned now gets; none when it does not spoil.
std::optional<std::uint64_t> spoil_tick_for(const GameWorld& world, const registry::EntityDef* def) {
  if (def == nullptr || !def->edible || !def->edible->perishable_hours) return std::nullopt;
  // The hours are widened before the multiplication, so the product is not cut to 32 bits, and a
  // sum past the range stays at the highest tick instead of wrapping round to an early one.
  return saturating_add(world.tick, std::uint64_t{*def->edible->perishable_hours} * world::kTicksPerHour);
}

std::string cell_text(std::int32_t x, std::int32_t y) {
  std::string out(1, '(');
  out += std::to_string(x);
  out += ',';
  out += std::to_string(y);
  out += ')';
  return out;
}

}  // namespace

std::vector<I32Pair> workshop_output_neighbors(std::int32_t x, std::int32_t y) {
  // The sums are made in 64 bits because a cell at the edge of the 32-bit range has neighbours
  // without a 32-bit coordinate: for x = 2147483647 the three candidates with dx = 1 give
  // 2147483648 and are skipped, leaving five when y is not at an edge too.
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  std::vector<I32Pair> out;
  out.reserve(kOutputOffsets.size());
  for (const auto& [dx, dy] : kOutputOffsets) {
    const std::int64_t cx = std::int64_t{x} + dx;
    const std::int64_t cy = std::int64_t{y} + dy;
    if (cx < lo || cx > hi || cy < lo || cy > hi) continue;
    out.emplace_back(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
  }
  return out;
}

std::optional<I32Pair> pick_workshop_output_tile(const GameWorld& world, std::string_view area, std::int32_t wx,
                                                 std::int32_t wy, const EntityType& kind, std::uint32_t count) {
  const registry::EntityDef* def = world.registry.get(kind.as_str());
  // Limit and spoil tick depend on the kind and the current tick, not on the cell, so they are
  // worked out once before the loop. An unknown kind is not refused: it gets a limit of 1 and no
  // spoil tick.
  const std::uint32_t max = stack_limit_of(def);
  const std::optional<std::uint64_t> spoil = spoil_tick_for(world, def);
  for (const I32Pair& cell : workshop_output_neighbors(wx, wy)) {
    if (world.cartographer.is_blocking(area, cell.first, cell.second)) continue;
    if (tile_accepts_item_for_drop(world, area, cell.first, cell.second, kind, count, max, spoil)) return cell;
  }
  return std::nullopt;
}

void finalize_crafting(GameWorld& world, Entity workshop, std::string_view recipe_id,
                       std::optional<I32Pair> worked_from) {
  const registry::RecipeDef* found = world.registry.find_recipe(recipe_id);
  if (found == nullptr) return;
  // Copied because the world is changed while the outputs are walked. The closing log line takes
  // its id from the copy too, which stays valid even if the caller's recipe_id is a view of the
  // queue entry erased below.
  const registry::RecipeDef recipe = *found;
  const Position* pos = world.ecs.get<Position>(workshop);
  if (pos == nullptr) return;
  const Position at = *pos;

  for (const registry::ItemCount& output : recipe.outputs) {
    // Put down around the workshop like a dropped item: into the stacks of its kind there first, and
    // only where the crafter can walk to fetch it.
    const std::optional<I32Pair> went =
        put_down_crafted_items(world, output.type, output.count, workshop, worked_from);
    const std::vector<I32Pair> beside = workshop_output_neighbors(at.x, at.y);
    // Only a cell outside the eight neighbours is logged: for a workshop at (5,5) an output at
    // (5,4) is silent, one at (5,5) logs "on workshop tile" and one at (8,5) logs "at (8,5)". When
    // no cell comes back, nothing is logged either.
    if (went && std::find(beside.begin(), beside.end(), *went) == beside.end()) {
      const std::string where = *went == I32Pair{at.x, at.y} ? std::string("on workshop tile")
                                                             : "at " + cell_text(went->first, went->second);
      utils::log_line("[world] Workshop at " + cell_text(at.x, at.y) + " in '" + utils::log_safe(at.area) +
                      "' has no adjacent drop tile; spawning output " + where);
    }
  }

  // Fetched only after the outputs are down, so that the pointer is not held across calls that
  // change the world.
  if (WorkshopState* state = world.ecs.get<WorkshopState>(workshop)) {
    auto entry = std::find(state->queue.begin(), state->queue.end(), recipe_id);
    // Only the first match goes, so a recipe queued twice stays queued once: A, B, A becomes B, A.
    // When the recipe is not in the queue nothing is erased, yet the inputs and counters are still
    // reset.
    if (entry != state->queue.end()) state->queue.erase(entry);
    state->craft_inputs_delivered.clear();
    state->work_done = 0.0;
    state->work_required = 0.0;
    const auto left = static_cast<std::uint32_t>(state->queue.size());
    // Repeats the queue's length on the other component, so it has to be set after the erase.
    if (Workshop* shop = world.ecs.get<Workshop>(workshop)) shop->queue_count = left;
  }
  world.ecs.remove<SuspendedWorkOrder>(workshop);
  world.mark_dirty(workshop);
  utils::log_line("[world] Crafting '" + recipe.id + "' complete, outputs spawned");
}

void finalize_planting(GameWorld& world, Entity site) {
  const EntityType* type = world.ecs.get<EntityType>(site);
  if (type == nullptr || !world.ecs.has<Plantable>(site)) return;
  const Position* pos = world.ecs.get<Position>(site);
  if (pos == nullptr) return;
  const registry::EntityDef* found = world.registry.get(type->as_str());
  if (found == nullptr) return;
  // Definition and position are copied because the calls below change the site's components and
  // both are still needed afterwards, up to the log line.
  const registry::EntityDef def = *found;
  const Position at = *pos;

  adopt_definition_look(world, site, def);
  world.ecs.remove<BeingPlanted>(site);

  // A plant that grows or is harvested is walked through; the rest keep their blocking, and what
  // lay under them is moved beside them.
  if (def.growable || def.harvestable) remove_blocking(world, site);
  // Has to come after the blocking is settled, so that only a plant that still blocks pushes items
  // aside.
  move_items_off_blocked_footprint(world, site);
  // The planted plant is what a spawned one is: grown, harvested, chopped, relaxed at and so on.
  world::add_working_components(world, site, def);
  world.mark_dirty(site);
  utils::log_line("[world] Planting '" + def.display_name + "' finalized at " + cell_text(at.x, at.y) + " in '" +
           utils::log_safe(at.area) + "'");
}

void strip_item_from_all_inventories(GameWorld& world, std::string_view item_id) {
  strip_items_from_all_inventories(world, std::unordered_set<std::string_view>{item_id});
}

// Works in two steps: the walk over the store only collects holders, and the editing and marking
// follow once it is over, so neither happens while the store is being walked.
void strip_items_from_all_inventories(GameWorld& world, const std::unordered_set<std::string_view>& item_ids) {
  if (item_ids.empty()) return;
  const auto listed = [&](const std::string& id) { return item_ids.contains(id); };
  std::vector<Entity> holders;
  world.ecs.each<Inventory>([&](Entity e, Inventory& inventory) {
    // An inventory without a listed item is not collected, and so is neither edited nor marked.
    if (std::any_of(inventory.items.begin(), inventory.items.end(), listed)) holders.push_back(e);
  });
  for (Entity e : holders) {
    // The inventory is fetched again by entity, and all matches go at once: with a listed, the
    // items a, b, a become b.
    if (Inventory* inventory = world.ecs.get<Inventory>(e)) std::erase_if(inventory->items, listed);
    world.mark_dirty(e);
  }
}

}  // namespace ormela::items
