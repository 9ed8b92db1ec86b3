#include "jobs/tasks/deliver.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "jobs/tasks/carried_items.hpp"
#include "jobs/tasks/craft_inputs.hpp"
#include "jobs/tasks/task_common.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"
#include "items/worked_from.hpp"

namespace ormela::jobs::tasks::deliver {
namespace {

// Units of `type` that the material rows still ask for.
std::uint64_t rows_wanting(const std::vector<MaterialCount>& rows, const EntityType& type) {
  std::uint64_t wanted = 0;
  for (const auto& [kind, count] : rows) {
    if (kind == type) wanted += count;
  }
  return wanted;
}

// Takes `units` of `type` off the rows in order, then drops the rows that are done. Answers how
// many rows are left.
std::size_t fill_rows(std::vector<MaterialCount>& rows, const EntityType& type, std::uint32_t units) {
  for (auto& [kind, count] : rows) {
    if (units == 0) break;
    if (kind != type) continue;
    const std::uint32_t taken = std::min(count, units);
    count -= taken;
    units -= taken;
  }
  std::erase_if(rows, [](const MaterialCount& row) { return row.second == 0; });
  return rows.size();
}

// How many units of the carried item the site takes: what its material rows (a blueprint's, else a
// planting site's) still ask for, else what the pawn's craft job at this workshop still needs. None
// when the site takes nothing of it: it is gone, on its way out, or neither a site asking for the
// kind nor the workshop of the pawn's craft job.
std::optional<std::uint64_t> site_demand(const world::GameWorld& world, Entity pawn, Entity site,
                                         const std::optional<EntityType>& type) {
  if (!entity_is_live(world, site)) return std::nullopt;
  if (const UnderConstruction* blueprint = world.ecs.get<UnderConstruction>(site)) {
    return type ? rows_wanting(blueprint->needed, *type) : 0;
  }
  if (const BeingPlanted* planting = world.ecs.get<BeingPlanted>(site)) {
    return type ? rows_wanting(planting->needed, *type) : 0;
  }
  if (!type || !world.ecs.has<WorkshopState>(site)) return std::nullopt;
  return craft_input_remaining(world, pawn, site, *type);
}

void log_rows_left(std::string_view what, const EntityType& type, std::uint32_t units, std::size_t rows_left) {
  utils::log_line("[jobs] Deliver: " + type.str() + " x" + std::to_string(units) + " to " + std::string(what) + " (" +
                  std::to_string(rows_left) + " row(s) still needed)");
}

// Units of the item the site takes; 0 when it takes none.
std::uint64_t demand_for_item(const world::GameWorld& world, Entity pawn, Entity site, Entity item) {
  if (items::read_item_stack(world, item).count == 0) return 0;
  const EntityType* type = world.ecs.get<EntityType>(item);
  const std::optional<EntityType> kind = type != nullptr ? std::optional<EntityType>(*type) : std::nullopt;
  return site_demand(world, pawn, site, kind).value_or(0);
}

}  // namespace

std::optional<Entity> carried_item_for_site(const world::GameWorld& world, Entity pawn, Entity site) {
  const Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (inventory == nullptr) return std::nullopt;
  for (auto entry = inventory->items.rbegin(); entry != inventory->items.rend(); ++entry) {
    const std::optional<Entity> item = live_item_by_id(world, *entry);
    if (item && demand_for_item(world, pawn, site, *item) > 0) return item;
  }
  return std::nullopt;
}

bool start(world::GameWorld& world, Entity, const world::task::Deliver& task) {
  return target_exists(world, task.target);
}

bool tick(world::GameWorld&, Entity, const world::task::Deliver& task, std::uint32_t elapsed) {
  return ran_for(elapsed, task.work_ticks);
}

// Hands the site the pawn's last carried item that it still needs (carried_item_for_site), as many
// units as the site still takes: the item shrinks or is used up, and the site's material rows or
// the workshop's delivered inputs record the units. Items the site does not need stay carried; an
// inventory entry after the delivered one that names no live item is dropped from the inventory.
void complete(world::GameWorld& world, Entity pawn, const world::task::Deliver& task) {
  const Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (inventory == nullptr || inventory->items.empty()) return;
  std::vector<std::string> dangling;
  std::optional<Entity> item;
  std::string id;
  for (auto entry = inventory->items.rbegin(); entry != inventory->items.rend(); ++entry) {
    const std::optional<Entity> live = live_item_by_id(world, *entry);
    if (!live) {
      dangling.push_back(*entry);
    } else if (demand_for_item(world, pawn, task.target, *live) > 0) {
      item = live;
      id = *entry;
      break;
    }
  }
  for (const std::string& gone : dangling) remove_inventory_entries(world, pawn, gone);
  if (!dangling.empty()) world.mark_dirty(pawn);
  if (!item) return;

  const EntityType* type_ptr = world.ecs.get<EntityType>(*item);
  const std::optional<EntityType> type = type_ptr != nullptr ? std::optional<EntityType>(*type_ptr) : std::nullopt;
  const items::StackSize carried = items::read_item_stack(world, *item);
  const Entity site = task.target;
  const std::optional<std::uint64_t> demand = site_demand(world, pawn, site, type);
  if (!demand || *demand == 0) return;
  const auto units = static_cast<std::uint32_t>(std::min<std::uint64_t>(*demand, carried.count));
  if (units == 0) return;

  if (carried.count > units) {
    world.ecs.insert(*item, ItemStack{carried.count - units, carried.max});
    world.mark_dirty(*item);
  } else {
    remove_inventory_entries(world, pawn, id);
    use_up_item(world, *item);
  }

  if (type) {
    record_craft_delivery(world, pawn, site, *type, units);
    // The last material may finish a site whose work is done: the deliverer's cell is noted on it,
    // as a builder's is.
    if (UnderConstruction* blueprint = world.ecs.get<UnderConstruction>(site)) {
      const std::size_t left = fill_rows(blueprint->needed, *type, units);
      log_rows_left("blueprint", *type, units, left);
      items::note_worked_from(world, site, pawn);
      world.mark_dirty(site);
    } else if (BeingPlanted* planting = world.ecs.get<BeingPlanted>(site)) {
      const std::size_t left = fill_rows(planting->needed, *type, units);
      log_rows_left("planting site", *type, units, left);
      items::note_worked_from(world, site, pawn);
      world.mark_dirty(site);
    }
  }
  world.mark_dirty(pawn);
}

}  // namespace ormela::jobs::tasks::deliver
