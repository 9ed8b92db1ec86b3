#include "items/item_stack.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "utils/ids.hpp"
#include "utils/log.hpp"
#include "world/designation.hpp"
#include "world/footprint_marks.hpp"
#include "world/game_time.hpp"
#include "world/game_world.hpp"
#include "world/pathfinding.hpp"
#include "world/queries.hpp"
#include "world/spawn.hpp"
#include "items/worked_from.hpp"

namespace ormela::items {
namespace {

// Where an item put down at (x, y) may end up, in the order tried: the cell itself, north, south,
// west, east, then the diagonals north-west, north-east, south-west, south-east.
constexpr std::array<std::pair<std::int64_t, std::int64_t>, 9> kDropOffsets = {{
    {0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
}};

// The drop cells around (x, y) in order; cells beyond the 32-bit range (off every map) are left out.
std::vector<I32Pair> drop_cells(std::int32_t x, std::int32_t y) {
  std::vector<I32Pair> cells;
  cells.reserve(kDropOffsets.size());
  for (const auto& [dx, dy] : kDropOffsets) {
    const std::int64_t cx = std::int64_t{x} + dx;
    const std::int64_t cy = std::int64_t{y} + dy;
    if (cx < std::numeric_limits<std::int32_t>::min() || cx > std::numeric_limits<std::int32_t>::max() ||
        cy < std::numeric_limits<std::int32_t>::min() || cy > std::numeric_limits<std::int32_t>::max()) {
      continue;
    }
    cells.emplace_back(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
  }
  return cells;
}

// The first entity in store order lying on the cell that can take part of a stack of this kind,
// maximum and spoil tick. A stack queued for destruction takes nothing: what merged into it would
// go with it.
std::optional<Entity> first_partner(const GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                                    const EntityType& type, std::uint32_t max, std::optional<std::uint64_t> spoil_tick,
                                    std::optional<Entity> exclude) {
  for (const Entity e : world.entities_at(area, x, y)) {
    if (exclude && *exclude == e) continue;
    if (world.queued_for_destruction(e)) continue;
    const EntityType* other = world.ecs.get<EntityType>(e);
    if (other == nullptr) continue;
    const StackSize stack = read_item_stack(world, e);
    if (stack.count >= stack.max) continue;
    if (!stacks_merge_compatible(*other, stack.max, type, max)) continue;
    if (!perishable_merge_compatible(spoil_tick_of(world, e), spoil_tick)) continue;
    return e;
  }
  return std::nullopt;
}

// The cells a put-down may use: those of `area` that a walk from `from` can reach (a cell walled
// off from it, or cut off by water, is never chosen). Without `from`, every cell that does not block.
// Kept no longer than one put-down: the walk's start is looked up once for all the cells it tries.
struct Reach {
  Reach(const GameWorld& world, std::string_view in_area, std::optional<I32Pair> from) : area(in_area) {
    if (from) walk.emplace(*from, in_area, world.cartographer);
  }

  std::string_view area;
  std::optional<world::WalkReach> walk;

  // Whether an item laid on the cell can be walked to: the cell does not block and, with `from`,
  // the walkable-region groups do not rule out a walk from there.
  bool open(const GameWorld& world, I32Pair cell) const {
    if (world.cartographer.is_blocking(area, cell.first, cell.second)) return false;
    return !walk || !walk->ruled_out(cell);
  }
};

// Moves as many of `units` (of this kind, maximum and spoil tick) as fit into the stacks on the
// cell, partner by partner; answers how many are left. `exclude` (the item the units come from) is
// never a partner: merging an item into itself would make units out of nothing.
std::uint32_t merge_units_at(GameWorld& world, const EntityType& type, std::uint32_t max,
                             std::optional<std::uint64_t> spoil, std::uint32_t units, const Reach& reach,
                             std::int32_t x, std::int32_t y, std::optional<Entity> exclude) {
  const std::string_view area = reach.area;
  // A stack on a blocked cell (an old save's, say), or in a pocket nobody can walk into, takes no
  // more: the units would be out of every pawn's reach.
  if (!reach.open(world, I32Pair{x, y})) return units;
  while (units > 0) {
    const std::optional<Entity> partner = first_partner(world, area, x, y, type, max, spoil, exclude);
    if (!partner) break;
    ItemStack* stack = world.ecs.get<ItemStack>(*partner);
    if (stack == nullptr || stack->count >= stack->max) break;
    const std::uint32_t moved = std::min(stack->max - stack->count, units);
    stack->count += moved;
    if (spoil) {
      if (Perishable* p = world.ecs.get<Perishable>(*partner)) p->expires_at_tick = std::min(p->expires_at_tick, *spoil);
    }
    world.mark_dirty(*partner);
    units -= moved;
  }
  return units;
}

bool absorb_at(GameWorld& world, Entity item, const EntityType& type, const Reach& reach, std::int32_t x,
               std::int32_t y, std::string_view destroy_area) {
  const StackSize own = read_item_stack(world, item);
  const std::uint32_t remaining =
      merge_units_at(world, type, own.max, spoil_tick_of(world, item), own.count, reach, x, y, item);
  if (remaining == 0) {
    world.destroy_entity_in_area(item, std::string(destroy_area));
    return true;
  }
  world.ecs.insert(item, ItemStack{remaining, own.max});
  return false;
}

// The first of the drop cells that is open to the put-down and holds nothing counted.
std::optional<I32Pair> first_free_drop_cell(const GameWorld& world, const Reach& reach,
                                            const std::vector<I32Pair>& cells) {
  for (const I32Pair& cell : cells) {
    if (!world.tile_occupied(reach.area, cell.first, cell.second) && reach.open(world, cell)) return cell;
  }
  return std::nullopt;
}

// The cell an item goes to when none of the nine drop cells can take it: the nearest cell, ring
// by ring out to kOpenCellSearchRadius, that is open to the put-down and holds nothing counted;
// else the nearest open one; none when no cell that near is open (the item then stays where it
// is).
std::optional<I32Pair> open_cell_near(const GameWorld& world, const Reach& reach, std::int32_t x, std::int32_t y) {
  const std::string_view area = reach.area;
  std::optional<I32Pair> unblocked;
  for (std::int64_t radius = 0; radius <= kOpenCellSearchRadius; ++radius) {
    for (std::int64_t dy = -radius; dy <= radius; ++dy) {
      for (std::int64_t dx = -radius; dx <= radius; ++dx) {
        if (std::max(std::llabs(dx), std::llabs(dy)) != radius) continue;  // the ring's cells only
        const std::int64_t cx = std::int64_t{x} + dx;
        const std::int64_t cy = std::int64_t{y} + dy;
        if (cx < std::numeric_limits<std::int32_t>::min() || cx > std::numeric_limits<std::int32_t>::max() ||
            cy < std::numeric_limits<std::int32_t>::min() || cy > std::numeric_limits<std::int32_t>::max()) {
          continue;
        }
        const I32Pair cell{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
        const bool taken = world.tile_occupied(area, cell.first, cell.second);
        if (taken && unblocked) continue;  // only a free cell does better than the open one found
        if (!reach.open(world, cell)) continue;
        if (!taken) return cell;
        unblocked = cell;
      }
    }
  }
  return unblocked;
}

bool accepts_at(const GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                const EntityType& type, std::uint32_t count, std::uint32_t max, std::optional<std::uint64_t> spoil_tick) {
  if (!world.tile_occupied(area, x, y)) return true;
  const std::optional<Entity> partner = first_partner(world, area, x, y, type, max, spoil_tick, std::nullopt);
  if (!partner) return false;
  const StackSize stack = read_item_stack(world, *partner);
  return std::uint64_t{stack.count} + count <= stack.max;
}

// Putting an item down at (x, y): merge it into the stacks of the nine drop cells; place what is
// left on the first of them that holds nothing; else merge where the whole rest fits; else lay it
// on the nearest cell farther out. Only cells open to the put-down are used (none that blocks, none
// that `reach` cannot walk to); with none within kOpenCellSearchRadius the item stays on (x, y).
// Answers the cell where the item, or the last of its units, went.
I32Pair put_item_down(GameWorld& world, Entity item, const Reach& reach, std::int32_t x, std::int32_t y,
                      std::string_view destroy_area) {
  const std::string_view area = reach.area;
  const EntityType* type_ptr = world.ecs.get<EntityType>(item);
  if (type_ptr == nullptr) {
    place_item_at(world, item, area, x, y);
    return I32Pair{x, y};
  }
  const EntityType type = *type_ptr;
  const std::vector<I32Pair> cells = drop_cells(x, y);

  for (const auto& [cx, cy] : cells) {
    if (absorb_at(world, item, type, reach, cx, cy, destroy_area)) return I32Pair{cx, cy};
  }

  const StackSize rest = read_item_stack(world, item);
  const std::optional<std::uint64_t> spoil = spoil_tick_of(world, item);

  if (const std::optional<I32Pair> free = first_free_drop_cell(world, reach, cells)) {
    place_item_at(world, item, area, free->first, free->second);
    return *free;
  }
  for (const auto& [cx, cy] : cells) {
    if (accepts_at(world, area, cx, cy, type, rest.count, rest.max, spoil) && reach.open(world, I32Pair{cx, cy})) {
      if (absorb_at(world, item, type, reach, cx, cy, destroy_area)) return I32Pair{cx, cy};
    }
  }
  const I32Pair open = open_cell_near(world, reach, x, y).value_or(I32Pair{x, y});
  place_item_at(world, item, area, open.first, open.second);
  return open;
}

// An item lying loose on the map, which a structure finished over it must not bury: something
// pawns carry, that is neither a pawn nor blocks its own cell, and is not on its way out.
bool is_loose_item(const GameWorld& world, Entity e) {
  return world.ecs.has<Haulable>(e) && world.ecs.has<Position>(e) && !world.ecs.has<Pawn>(e) &&
         !world.ecs.has<Blocking>(e) && !world.queued_for_destruction(e);
}

// Where what a producer standing on (x, y) makes must be walkable to from: the cell its worker
// stood on, when one is known; else (x, y) itself when it is open, else the side of the producer's
// footprint that walks come from (a standing tree, a workshop). Without a producer, (x, y).
I32Pair made_beside(const GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                    std::optional<Entity> producer, const std::optional<I32Pair>& worked_from) {
  if (worked_from) return *worked_from;
  if (!producer || !world.cartographer.is_blocking(area, x, y)) return I32Pair{x, y};
  const Position* at = world.ecs.get<Position>(*producer);
  if (at == nullptr || at->area != area) return I32Pair{x, y};
  return world::footprint_access_cell(I32Pair{at->x, at->y}, world::entity_footprint(world, *producer), area,
                                      world.cartographer)
      .value_or(I32Pair{x, y});
}

// Puts `count` new units of the kind down at (x, y) like a dropped item: merged into the stacks of
// the nine drop cells, the rest spawned as one stack on the first free one, else on the nearest
// cell farther out, else on (x, y). Only cells that walks reach are used: from `worked_from`, the
// cell the worker stood on; without it, from (x, y), or from the side of `maker`'s footprint when
// `maker` stands on (x, y) and blocks it. A `producer` standing on (x, y) leaves that cell to the
// units when nothing else lies there and it does not block. Answers the cell the last units went
// to; none for a kind without a definition.
std::optional<I32Pair> put_down_units(GameWorld& world, std::string_view type, std::uint32_t count,
                                      std::string_view area, std::int32_t x, std::int32_t y,
                                      std::optional<Entity> maker, std::optional<Entity> producer,
                                      const std::optional<I32Pair>& worked_from) {
  const registry::EntityDef* def = world.registry.get(type);
  if (def == nullptr) return std::nullopt;  // a kind without a definition makes nothing
  const EntityType kind{std::string(type)};
  const std::uint32_t max = def->item_stack && def->item_stack->max != 0 ? def->item_stack->max : 1;
  std::optional<std::uint64_t> spoil;
  if (def->edible && def->edible->perishable_hours) {
    const std::uint64_t span = std::uint64_t{*def->edible->perishable_hours} * world::kTicksPerHour;
    spoil = span > std::numeric_limits<std::uint64_t>::max() - world.tick ? std::numeric_limits<std::uint64_t>::max()
                                                                         : world.tick + span;
  }
  const Reach reach(world, area, made_beside(world, area, x, y, maker, worked_from));
  const std::vector<I32Pair> cells = drop_cells(x, y);
  std::uint32_t remaining = count == 0 ? 1 : count;
  for (const auto& [cx, cy] : cells) {
    remaining = merge_units_at(world, kind, max, spoil, remaining, reach, cx, cy, std::nullopt);
    if (remaining == 0) return I32Pair{cx, cy};
  }
  // The producer (a tree, a bush, a rock) stands on its own cell and is no reason to move what it
  // gave off it: that cell is free when nothing else lies there, it does not block (a felled
  // tree is gone already; a harvested apple tree still stands on its cell) and walks reach it.
  const auto only_producer_there = [&] {
    if (!producer || world.tile_occupancy_count(area, x, y) > 1) return false;
    if (!reach.open(world, I32Pair{x, y})) return false;
    const std::span<const Entity> there = world.entities_at(area, x, y);
    return std::find(there.begin(), there.end(), *producer) != there.end();
  };
  std::optional<I32Pair> cell = only_producer_there() ? I32Pair{x, y} : first_free_drop_cell(world, reach, cells);
  if (!cell) cell = open_cell_near(world, reach, x, y);
  if (!cell) cell = I32Pair{x, y};
  world.spawn(type, world::SpawnContext::at(area, cell->first, cell->second).with_stack_count(remaining));
  return cell;
}

}  // namespace

StackSize read_item_stack(const GameWorld& world, Entity item) {
  if (const ItemStack* stack = world.ecs.get<ItemStack>(item)) return {stack->count, stack->max};
  return {1, 1};
}

bool stacks_merge_compatible(const EntityType& a, std::uint32_t max_a, const EntityType& b, std::uint32_t max_b) {
  return a == b && max_a == max_b;
}

bool perishable_merge_compatible(std::optional<std::uint64_t> spoil_a, std::optional<std::uint64_t> spoil_b) {
  if (!spoil_a && !spoil_b) return true;
  if (!spoil_a || !spoil_b) return false;
  const std::uint64_t gap = *spoil_a > *spoil_b ? *spoil_a - *spoil_b : *spoil_b - *spoil_a;
  return gap <= kPerishableMergeWindowTicks;
}

std::optional<std::uint64_t> spoil_tick_of(const GameWorld& world, Entity item) {
  if (const Perishable* p = world.ecs.get<Perishable>(item)) return p->expires_at_tick;
  return std::nullopt;
}

std::optional<Entity> find_merge_partner_with_room(const GameWorld& world, std::string_view area, std::int32_t x,
                                                   std::int32_t y, const EntityType& type, std::uint32_t max,
                                                   std::optional<std::uint64_t> spoil_tick,
                                                   std::optional<Entity> exclude) {
  return first_partner(world, area, x, y, type, max, spoil_tick, exclude);
}

bool absorb_onto_stacks_at(GameWorld& world, Entity item, const EntityType& type, std::string_view area,
                           std::int32_t x, std::int32_t y, std::string_view destroy_area) {
  return absorb_at(world, item, type, Reach(world, area, std::nullopt), x, y, destroy_area);
}

void place_item_at(GameWorld& world, Entity item, std::string_view area, std::int32_t x, std::int32_t y) {
  if (!world.set_position(item, Position{x, y, std::string(area)})) return;
  clear_designation(world, item);
  world.mark_dirty(item);
}

bool tile_accepts_item_for_drop(const GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y,
                                const EntityType& type, std::uint32_t count, std::uint32_t max,
                                std::optional<std::uint64_t> spoil_tick) {
  return accepts_at(world, area, x, y, type, count, max, spoil_tick);
}

I32Pair resolve_hauled_item_placement(GameWorld& world, Entity carrier, Entity item, std::string_view area,
                                      std::int32_t x, std::int32_t y) {
  const Position* carrier_pos = world.ecs.get<Position>(carrier);
  const std::string destroy_area = carrier_pos != nullptr ? carrier_pos->area : std::string(area);
  return put_item_down(world, item, Reach(world, area, I32Pair{x, y}), x, y, destroy_area);
}

std::optional<I32Pair> put_down_made_items(GameWorld& world, std::string_view type, std::uint32_t count,
                                           std::string_view area, std::int32_t x, std::int32_t y,
                                           std::optional<Entity> producer, std::optional<I32Pair> worked_from) {
  return put_down_units(world, type, count, area, x, y, producer, producer, worked_from);
}

std::optional<I32Pair> put_down_crafted_items(GameWorld& world, std::string_view type, std::uint32_t count,
                                              Entity workshop, std::optional<I32Pair> worked_from) {
  const Position* at = world.ecs.get<Position>(workshop);
  if (at == nullptr) return std::nullopt;
  const Position there = *at;
  return put_down_units(world, type, count, there.area, there.x, there.y, workshop, std::nullopt, worked_from);
}

I32Pair resolve_spilled_item_at(GameWorld& world, Entity item, std::string_view area, std::int32_t x,
                                std::int32_t y) {
  const std::string destroy_area(area);
  return put_item_down(world, item, Reach(world, area, I32Pair{x, y}), x, y, destroy_area);
}

void move_items_off_blocked_footprint(GameWorld& world, Entity structure) {
  const Position* pos = world.ecs.get<Position>(structure);
  if (pos == nullptr) return;
  const Position at = *pos;
  const U32Pair size = world::entity_footprint(world, structure);
  // The structure is finished: the side its builders stood on is needed no more.
  const std::optional<I32Pair> builders_side = take_worked_from(world, structure);
  // The items first, then the moves: putting one down changes what the cells hold.
  std::vector<std::pair<Entity, I32Pair>> covered;
  world::for_each_footprint_cell(world.cartographer, at, size, [&](std::int32_t x, std::int32_t y) {
    if (!world.cartographer.is_blocking(at.area, x, y)) return;
    for (const Entity e : world.entities_at(at.area, x, y)) {
      if (e == structure || !is_loose_item(world, e)) continue;
      covered.emplace_back(e, I32Pair{x, y});
    }
  });
  if (covered.empty()) return;
  // The items go to the side its builders stood on, never into a pocket beside it; only a structure
  // that nobody worked on goes by the side that walks to it come from.
  std::optional<I32Pair> side = builders_side;
  if (!side) side = world::footprint_access_cell(I32Pair{at.x, at.y}, size, at.area, world.cartographer);
  for (const auto& [item, cell] : covered) {
    // The order to work on the item stays with it (putting down clears it, as after a haul).
    const std::optional<Designated> order =
        world.ecs.has<Designated>(item) ? std::optional<Designated>(*world.ecs.get<Designated>(item)) : std::nullopt;
    put_item_down(world, item, Reach(world, at.area, side.value_or(cell)), cell.first, cell.second, at.area);
    if (order && world.ecs.has<Position>(item) && !world.queued_for_destruction(item)) {
      world.ecs.insert(item, *order);
    }
  }
}

std::optional<std::string> split_carried_stack_from_ground(GameWorld& world, Entity source, std::uint32_t take) {
  ItemStack* stack = world.ecs.get<ItemStack>(source);
  if (stack == nullptr || stack->count <= take) return std::nullopt;
  const EntityType* type = world.ecs.get<EntityType>(source);
  const Render* render = world.ecs.get<Render>(source);
  if (type == nullptr || render == nullptr) return std::nullopt;  // nothing to make the part from

  const std::uint32_t max = stack->max;
  stack->count -= take;
  world.mark_dirty(source);

  const Name* source_name = world.ecs.get<Name>(source);
  Name name = source_name != nullptr ? *source_name : Name{type->str(), type->str(), std::string()};
  const bool haulable = world.ecs.has<Haulable>(source);
  const std::optional<Edible> edible =
      world.ecs.has<Edible>(source) ? std::optional<Edible>(*world.ecs.get<Edible>(source)) : std::nullopt;
  const std::optional<Perishable> perishable = world.ecs.has<Perishable>(source)
                                                   ? std::optional<Perishable>(*world.ecs.get<Perishable>(source))
                                                   : std::nullopt;
  const EntityType part_type = *type;
  const Render part_render = *render;

  auto [part, id] = world.create_entity(part_type, part_render, std::move(name), ItemStack{take, max});
  if (haulable) world.ecs.insert(part, Haulable{});
  if (edible) world.ecs.insert(part, *edible);
  if (perishable) world.ecs.insert(part, *perishable);
  world.mark_dirty(part);
  return id;
}

void lift_item_from_ground(GameWorld& world, Entity item) {
  // Leaving the ground records the item's departure from its area's view.
  world.clear_position(item);
}

std::optional<Entity> pawn_carried_item_entity(const GameWorld& world, Entity pawn) {
  const Inventory* inventory = world.ecs.get<Inventory>(pawn);
  if (inventory == nullptr || inventory->items.empty()) return std::nullopt;
  return world.entity_by_id(inventory->items.back());
}

std::optional<CarriedStackPreview> pawn_carried_stack_preview(const GameWorld& world, Entity pawn) {
  const std::optional<Entity> item = pawn_carried_item_entity(world, pawn);
  if (!item) return std::nullopt;
  const EntityType* type = world.ecs.get<EntityType>(*item);
  if (type == nullptr) return std::nullopt;
  const StackSize stack = read_item_stack(world, *item);
  return CarriedStackPreview{*type, stack.count, stack.max};
}

void spill_inventory_on_death(GameWorld& world, Entity dead, world::Payload& payload) {
  if (payload.get_if<world::DeathData>() == nullptr) return;
  // A pawn dies once: a later death of one already on its way out changes nothing.
  if (world.queued_for_destruction(dead)) return;
  const Position* pos = world.ecs.get<Position>(dead);
  const Inventory* inventory = world.ecs.get<Inventory>(dead);
  if (pos == nullptr || inventory == nullptr) return;
  const Position at = *pos;
  const std::vector<std::string> items = inventory->items;
  for (const std::string& id : items) {
    const std::optional<Entity> item = world.entity_by_id(id);
    if (!item) continue;
    resolve_spilled_item_at(world, *item, at.area, at.x, at.y);
    utils::log_line("[death] Spilled inventory item " + utils::log_safe(utils::logged_id_prefix(id)));
  }
}

}  // namespace ormela::items
