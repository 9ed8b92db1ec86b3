/*
 * Builds entities from registry definitions, and zones and teleporters straight from their
 * arguments. A spawn by id looks up the definition, turns its sections and the context into
 * components, then finalizes the entity. Pawns branch off at the start of the build and get a
 * component set of their own. Blueprints share the path of ordinary things but stop short of the
 * working components. Wherever ownership is given, the owner's id text and the faction handle are
 * set together.
 */
#include "world/spawn.hpp"

#include <limits>
#include <vector>

#include "world/faction_member.hpp"
#include "name_gen.hpp"
#include "world/game_time.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace {

constexpr std::uint32_t kPawnEyesRadius = 50;
constexpr double kNeedMax = 100.0;
constexpr double kStartMood = 50.0;
constexpr double kVitalityMax = 100.0;
constexpr std::uint32_t kInventoryCapacity = 5;
constexpr std::uint32_t kTeleporterLayer = 8;
constexpr std::string_view kTimidDisposition = "Timid";

std::vector<MaterialCount> to_requirements(const std::vector<registry::ItemCount>& items) {
  std::vector<MaterialCount> out;
  out.reserve(items.size());
  for (const registry::ItemCount& item : items) out.emplace_back(EntityType(item.type), item.count);
  return out;
}

// Tests against the room left above `a`, because the sum itself could wrap. With `a` 5 below the
// maximum and `b` 10, 10 > 5 holds and the maximum comes back.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// A faction handle without a Faction component still gives both components, the Owner then holding
// an empty id.
void attach_ownership(GameWorld& world, Entity entity, Entity faction) {
  world.ecs.insert(entity, Owner{faction_owner_id(world, faction)});
  world.ecs.insert(entity, world::FactionMember{faction});
}

}  // namespace

SpawnContext SpawnContext::at(std::string_view area, std::int32_t x, std::int32_t y) {
  SpawnContext ctx;
  ctx.area = std::string(area);
  ctx.x = x;
  ctx.y = y;
  return ctx;
}

SpawnContext& SpawnContext::with_stack_count(std::uint32_t count) & {
  stack_count = count == 0 ? 1 : count;
  return *this;
}

// Answers by value, so a chain starting from the temporary of `at` leaves no reference to a dead
// object. Inside, `*this` is an lvalue, so the call picks the other overload and does not recurse.
SpawnContext SpawnContext::with_stack_count(std::uint32_t count) && {
  with_stack_count(count);
  return std::move(*this);
}

std::optional<Entity> GameWorld::spawn(std::string_view def_id, SpawnContext ctx) {
  const registry::EntityDef* def = registry.get(def_id);
  if (def == nullptr) return std::nullopt;
  // The build reads this copy, so it does not depend on the registry's record staying in place
  // while the world is being changed.
  const registry::EntityDef copy = *def;
  const Entity entity = spawn_from_def(*this, copy, std::move(ctx));
  finalize_spawn(entity);
  return entity;
}

void add_working_components(GameWorld& world, Entity e, const registry::EntityDef& def) {
  EntityStore& ecs = world.ecs;
  // A growable definition gets neither Choppable nor Harvestable here, even when it has those
  // sections; Mineable has no such condition.
  if (def.choppable && !def.growable) ecs.insert(e, Choppable{def.choppable->work_required});
  if (def.mineable) ecs.insert(e, Mineable{def.mineable->work_required});
  if (def.harvestable && !def.growable) ecs.insert(e, Harvestable{true, def.harvestable->work_required});
  if (def.workshop) {
    ecs.insert(e, Workshop{*def.workshop, 0, 0});
    ecs.insert(e, WorkshopState{});
  }
  if (def.sleepable) ecs.insert(e, Sleepable{def.sleepable->recovery_rate});
  if (def.leisure_item) ecs.insert(e, LeisureItem{def.leisure_item->quality});
  if (def.growable) {
    const registry::GrowableDef& g = *def.growable;
    ecs.insert(e, Growable{0.0, g.max, 0, g.stage_count()});
    ecs.insert(e, GrowthSprites{g.growth_sprites});
  }
}

Entity spawn_from_def(GameWorld& world, const registry::EntityDef& def, SpawnContext ctx) {
  // Pawns leave before the stack count and the blueprint flags are read, so those have no effect
  // on them.
  if (def.is_pawn) return spawn_colonist(world, def, std::move(ctx));

  const bool blueprint = ctx.construction_blueprint || ctx.planting_blueprint;
  const Entity e = world
                       .create_entity(Position{ctx.x, ctx.y, ctx.area},
                                      Render{def.sprite.x, def.sprite.y, def.render.width, def.render.height,
                                             def.render.layer},
                                      Name{def.display_name, def.display_name, std::string()}, EntityType(def.id))
                       .first;
  EntityStore& ecs = world.ecs;

  // A missing item stack section and a maximum of 0 both give 1. The count is tested for 0 again
  // below because `stack_count` is a public field and can be set without `with_stack_count`.
  const std::uint32_t max = def.item_stack && def.item_stack->max != 0 ? def.item_stack->max : 1;
  ecs.insert(e, ItemStack{ctx.stack_count == 0 ? 1 : ctx.stack_count, max});
  if (def.blocking) ecs.insert(e, Blocking{});
  if (def.movement_cost) ecs.insert(e, MovementCost{def.movement_cost->cost});
  if (def.haulable) ecs.insert(e, Haulable{});
  if (def.edible) {
    ecs.insert(e, Edible{def.edible->nutrition});
    if (def.edible->perishable_hours) {
      // Widened to 64 bits before multiplying. The spoil tick is absolute, counted from the
      // current tick, and a sum too large stays at the maximum instead of wrapping round to a tick
      // long past.
      const std::uint64_t span = std::uint64_t{*def.edible->perishable_hours} * kTicksPerHour;
      ecs.insert(e, Perishable{saturating_add(world.tick, span)});
    }
  }
  if (def.size) ecs.insert(e, Size{def.size->first, def.size->second});
  if (def.buildable) {
    const registry::BuildableDef& b = *def.buildable;
    ecs.insert(e, Buildable{to_requirements(b.requirements), b.work_required, b.creates_interior, b.door_offset,
                            b.interior_size, b.portal_offset, b.drag_to_build});
  }
  if (def.plantable) {
    ecs.insert(e, Plantable{to_requirements(def.plantable->requirements), def.plantable->work_required});
  }
  // Either blueprint flag holds these back; everything inserted above, such as Blocking or
  // Buildable, is on the blueprint too.
  if (!blueprint) add_working_components(world, e, def);
  if (ctx.faction) attach_ownership(world, e, *ctx.faction);
  return e;
}

Entity spawn_colonist(GameWorld& world, const registry::EntityDef& def, SpawnContext ctx) {
  // The random generator is drawn from only when the context brings no name.
  auto [first, last] = ctx.name ? std::move(*ctx.name) : random_name(thread_name_rng());
  // Joined before the parts are moved into Name below. An empty last name adds no trailing space:
  // "Ada" and "" give "Ada".
  std::string full = last.empty() ? first : first + " " + last;
  const U32Pair sprite = ctx.sprites ? *ctx.sprites : U32Pair{def.sprite.x, def.sprite.y};
  Position position{ctx.x, ctx.y, ctx.area};
  Render render{sprite.first, sprite.second, def.render.width, def.render.height, def.render.layer};
  Name name{std::move(full), std::move(first), std::move(last)};

  // Hostile pawns get no Hunger, Tiredness, Mood, Inventory or disposition, and return before
  // ownership is attached, so `ctx.faction` is not used for them.
  if (def.hostile) {
    return world
        .create_entity(std::move(position), render, std::move(name), Pawn{0.0, std::string()},
                       Eyes{kPawnEyesRadius}, Vitality{kVitalityMax, kVitalityMax}, EntityType(def.id),
                       WorkPreferences{}, Skills{}, Hostile{})
        .first;
  }
  // Only an exact match gives Timid; a missing disposition or other text, "timid" in lower case
  // included, gives Brave.
  const CombatDisposition disposition =
      def.disposition && *def.disposition == kTimidDisposition ? CombatDisposition::Timid : CombatDisposition::Brave;
  const Entity e = world
                       .create_entity(std::move(position), render, std::move(name), Pawn{0.0, std::string()},
                                      Eyes{kPawnEyesRadius}, Hunger{0.0, kNeedMax}, Tiredness{0.0, kNeedMax},
                                      Mood{kStartMood}, Inventory{{}, kInventoryCapacity},
                                      Vitality{kVitalityMax, kVitalityMax}, EntityType(def.id), WorkPreferences{},
                                      Skills{}, disposition)
                       .first;
  if (ctx.faction) attach_ownership(world, e, *ctx.faction);
  return e;
}

std::string faction_owner_id(const GameWorld& world, Entity faction) {
  const Faction* f = world.ecs.get<Faction>(faction);
  return f != nullptr ? f->id : std::string();
}

Entity spawn_teleporter(GameWorld& world, Position position, std::uint32_t sprite_x, std::uint32_t sprite_y,
                        Teleporter teleporter) {
  return world.spawn_raw(std::move(position), Render{sprite_x, sprite_y, 1, 1, kTeleporterLayer}, std::move(teleporter))
      .first;
}

// The zone's extent lives in Zone alone; its Render stays one cell by one whatever the width and
// height.
Entity spawn_zone(GameWorld& world, std::string_view area, std::int32_t x, std::int32_t y, std::uint32_t width,
                  std::uint32_t height, ZoneType zone_type, bool replant_trees, Entity faction) {
  std::string owner = faction_owner_id(world, faction);
  return world
      .spawn_raw(Position{x, y, std::string(area)}, Zone{zone_type, width, height, replant_trees},
                 Render{0, 0, 1, 1, 0}, Owner{std::move(owner)}, world::FactionMember{faction})
      .first;
}

}  // namespace ormela::world
