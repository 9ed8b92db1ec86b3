#include "jobs/tasks/yields.hpp"

#include <string>

#include "items/item_stack.hpp"
#include "items/worked_from.hpp"
#include "world/job_model.hpp"
#include "utils/log.hpp"
#include "world/designation.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs::tasks {
namespace {

const std::vector<registry::ItemCount>* yield_list(const registry::EntityDef& def, YieldKind kind) {
  switch (kind) {
    case YieldKind::Harvest:
      return &def.harvest_yields;
    case YieldKind::Chop:
      return &def.chop_yields;
    case YieldKind::Mine:
      return &def.mine_yields;
  }
  return nullptr;
}

}  // namespace

std::string_view yield_label(YieldKind kind) {
  switch (kind) {
    case YieldKind::Harvest:
      return "Harvest";
    case YieldKind::Chop:
      return "Chop";
    case YieldKind::Mine:
      return "Mine";
  }
  return "";
}

std::vector<std::pair<EntityType, std::uint32_t>> get_yields(world::GameWorld& world, world::Entity target,
                                                             YieldKind kind) {
  std::vector<std::pair<EntityType, std::uint32_t>> chosen;
  const EntityType* type = world.ecs.get<EntityType>(target);
  if (type == nullptr) return chosen;
  const registry::EntityDef* def = world.registry.get(type->as_str());
  if (def == nullptr) return chosen;
  const std::vector<registry::ItemCount>* lines = yield_list(*def, kind);
  if (lines == nullptr) return chosen;
  for (const registry::ItemCount& line : *lines) {
    if (line.chance) {
      const float draw = world.rng_mut()->next_unit_float();
      if (!(*line.chance > draw)) continue;
    }
    chosen.emplace_back(EntityType(line.type), line.count);
  }
  return chosen;
}

void spawn_yields(world::GameWorld& world, world::Entity target, YieldKind kind, world::Entity worker) {
  const Position* pos = world.ecs.get<Position>(target);
  if (pos == nullptr) return;
  const Position at = *pos;
  const auto chosen = get_yields(world, target, kind);
  // What the work gives lands on the worker's side of the target.
  const std::optional<I32Pair> worked_from = items::standing_cell(world, worker, at.area);
  for (const auto& [type, count] : chosen) {
    // A kind without a definition makes nothing; the others still do.
    items::put_down_made_items(world, type.as_str(), count, at.area, at.x, at.y, target, worked_from);
  }
  utils::log_line("[jobs] " + std::string(yield_label(kind)) + " complete at (" + std::to_string(at.x) + "," +
                  std::to_string(at.y) + "): " + std::to_string(chosen.size()) + " yield types");
}

bool has_work_component(const world::GameWorld& world, world::Entity target, YieldKind kind) {
  switch (kind) {
    case YieldKind::Harvest:
      return world.ecs.has<Harvestable>(target);
    case YieldKind::Chop:
      return world.ecs.has<Choppable>(target);
    case YieldKind::Mine:
      return world.ecs.has<Mineable>(target);
  }
  return false;
}

void take_down(world::GameWorld& world, world::Entity target, YieldKind kind, world::Entity worker) {
  if (!world.ecs.contains(target) || world.queued_for_destruction(target)) return;
  // A target that cannot take this work (a pawn, a rock designated for chopping, a tree whose
  // growth took its wood away) loses the order and nothing else.
  if (world.ecs.has<Pawn>(target) || !has_work_component(world, target, kind)) {
    world::clear_designation(world, target);
    return;
  }
  // The target goes first, so that the cell it blocked is open to what it yields.
  world::clear_designation(world, target);
  world.destroy_entity(target);
  spawn_yields(world, target, kind, worker);
}

}  // namespace ormela::jobs::tasks
