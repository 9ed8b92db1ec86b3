#include "systems/growth.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "jobs/tasks/plant_work.hpp"
#include "world/game_world.hpp"

namespace ormela::systems {
namespace {

using world::Entity;
using world::GameWorld;

// A growth fraction turned into a stage: NaN and negative values give 0, values past the 32-bit
// range the largest stage number.
std::uint32_t saturating_stage(double value) {
  if (!(value > 0.0)) return 0;
  constexpr double kLargest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  if (value >= kLargest) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Grows one plant by a step; answers whether its stage changed.
bool grow(GameWorld& world, Entity plant) {
  Growable* growable = world.ecs.get<Growable>(plant);
  if (growable == nullptr) return false;
  growable->current = std::min(growable->current + kGrowthPerRun, growable->max);
  const std::uint32_t raw = saturating_stage(std::floor(growable->current / growable->max * growable->stages));
  const std::uint32_t last = growable->stages == 0 ? 0 : growable->stages - 1;
  const std::uint32_t old_stage = growable->stage;
  growable->stage = std::min(raw, last);
  const bool changed = growable->stage != old_stage;
  if (changed || growable->current >= growable->max) world.mark_dirty(plant);
  return changed;
}

// The sprite of the plant's current stage, when its sprite list has one.
void show_stage(GameWorld& world, Entity plant) {
  const GrowthSprites* sprites = world.ecs.get<GrowthSprites>(plant);
  if (sprites == nullptr) return;
  const Growable* growable = world.ecs.get<Growable>(plant);
  const std::uint32_t stage = growable != nullptr ? growable->stage : 0;
  Render* render = world.ecs.get<Render>(plant);
  if (stage >= sprites->stages.size() || render == nullptr) return;
  render->sprite_x = sprites->stages[stage].first;
  render->sprite_y = sprites->stages[stage].second;
}

}  // namespace

void growth_system(GameWorld& world) {
  std::vector<Entity> growing;
  world.ecs.each<Growable>([&growing](Entity e, const Growable& g) {
    if (g.current < g.max) growing.push_back(e);
  });
  for (const Entity plant : growing) {
    if (grow(world, plant)) show_stage(world, plant);
  }
  jobs::tasks::sync_plant_work_for_growables(world);
}

}  // namespace ormela::systems
