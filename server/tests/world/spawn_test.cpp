/*
 * Checks what spawning leaves in the world: which components an entity carries, the values in
 * them, and the bookkeeping around it. Helpers build small definitions in layers, make_world puts
 * them in a registry, and components_of turns a spawned entity back into a set of names that is
 * compared whole, so an extra component fails a test just as a missing one does. Tests and table
 * cases start from a world of their own, because the tick, the generator's draws and occupied
 * tiles would otherwise carry over. The last test covers zones and teleporters, which are spawned
 * without a definition.
 */
#include "world/spawn.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "world/faction_member.hpp"
#include "../support/world_lists.hpp"
#include "utils/ids.hpp"
#include "world/game_world.hpp"

namespace ormela::world {
namespace spawn_test {

using Names = std::set<std::string>;

// Names of the components the entity carries, among every component spawning can give.
Names components_of(const GameWorld& world, Entity e) {
  Names out;
  const EntityStore& ecs = world.ecs;
// #T turns the type into the very text the expected sets use, so a component is found and named
// from one word. A component that is not listed below goes unnoticed by the set comparisons.
#define ORMELA_CHECK(T) \
  if (ecs.has<T>(e)) out.insert(#T)
  ORMELA_CHECK(Position); ORMELA_CHECK(Render); ORMELA_CHECK(Name); ORMELA_CHECK(EntityType);
  ORMELA_CHECK(ItemStack); ORMELA_CHECK(Blocking); ORMELA_CHECK(MovementCost); ORMELA_CHECK(Haulable);
  ORMELA_CHECK(Edible); ORMELA_CHECK(Perishable); ORMELA_CHECK(Size); ORMELA_CHECK(Choppable);
  ORMELA_CHECK(Mineable); ORMELA_CHECK(Harvestable); ORMELA_CHECK(Buildable); ORMELA_CHECK(Plantable);
  ORMELA_CHECK(Workshop); ORMELA_CHECK(WorkshopState); ORMELA_CHECK(Sleepable); ORMELA_CHECK(LeisureItem);
  // FactionMember is written out because it is qualified here: the macro would insert
  // "world::FactionMember", which matches no expected set.
  ORMELA_CHECK(Growable); ORMELA_CHECK(GrowthSprites); ORMELA_CHECK(Owner); if (ecs.has<world::FactionMember>(e)) out.insert("FactionMember");
  ORMELA_CHECK(Pawn); ORMELA_CHECK(Eyes); ORMELA_CHECK(Hunger); ORMELA_CHECK(Tiredness); ORMELA_CHECK(Mood);
  ORMELA_CHECK(Inventory); ORMELA_CHECK(Vitality); ORMELA_CHECK(WorkPreferences); ORMELA_CHECK(Skills);
  ORMELA_CHECK(Hostile); ORMELA_CHECK(CombatDisposition); ORMELA_CHECK(Zone); ORMELA_CHECK(Teleporter);
  ORMELA_CHECK(Faction); ORMELA_CHECK(UnderConstruction); ORMELA_CHECK(BeingPlanted);
#undef ORMELA_CHECK
  return out;
}

// The smallest definition that spawns. Its sprite and render numbers come out side by side in one
// component, as Render{3, 4, 1, 2, 5}.
registry::EntityDef base(std::string id) {
  registry::EntityDef def;
  def.id = id;
  def.display_name = id + " name";
  def.sprite = {3, 4};
  def.render = {1, 2, 5};
  return def;
}

// Every section a non-pawn definition can have.
registry::EntityDef everything(std::string id) {
  registry::EntityDef def = base(std::move(id));
  def.haulable = true;
  def.blocking = true;
  def.movement_cost = registry::MovementCostDef{7};
  def.size = U32Pair{2, 3};
  def.edible = registry::EdibleDef{4.5, 3};
  def.leisure_item = registry::LeisureItemDef{0.5};
  def.workshop = "Workbench";
  def.sleepable = registry::SleepableDef{1.5};
  // The work amounts 11, 12 and 13 differ, so a value that lands in the wrong component shows up
  // in SectionValuesAreCopied.
  def.harvestable = registry::HarvestableDef{11};
  def.choppable = registry::ChoppableDef{12};
  def.mineable = registry::MineableDef{13};
  def.item_stack = registry::ItemStackDef{5};
  return def;
}

// All sections plus growth in three stages. While such an entity grows it is expected without
// Choppable and Harvestable, though both sections are set; Mineable stays.
registry::EntityDef growing(std::string id) {
  registry::EntityDef def = everything(std::move(id));
  def.growable = registry::GrowableDef{30.0, {{1, 1}, {2, 1}, {3, 1}}, std::nullopt};
  return def;
}

// The only definition here with a buildable section. One material has a third value and the other
// has none, so both forms pass through spawning.
registry::EntityDef building(std::string id) {
  registry::EntityDef def = base(std::move(id));
  def.blocking = true;
  def.size = U32Pair{2, 2};
  def.workshop = "Workbench";
  def.buildable = registry::BuildableDef{
      {{"Log", 2, 0.5f}, {"Stone", 1, std::nullopt}}, 40.0, true, I32Pair{1, 2}, U32Pair{8, 10}, std::nullopt, true};
  return def;
}

// Plantable, harvestable and growable together: a planting blueprint keeps only Plantable of the
// three, and a grown spawn has Plantable and Growable but not yet Harvestable.
registry::EntityDef crop(std::string id) {
  registry::EntityDef def = base(std::move(id));
  def.plantable = registry::PlantableDef{{{"BerrySeed", 1, std::nullopt}}, 20.0, true};
  def.harvestable = registry::HarvestableDef{5};
  def.growable = registry::GrowableDef{10.0, {{0, 0}, {1, 0}}, 0};
  return def;
}

// Starts from the full set of sections, so that a pawn picking up any of them, such as Blocking or
// ItemStack, fails the exact comparison.
registry::EntityDef pawn(std::string id, bool hostile, std::optional<std::string> disposition = std::nullopt) {
  registry::EntityDef def = everything(std::move(id));  // sections a pawn ignores
  def.is_pawn = true;
  def.hostile = hostile;
  def.disposition = std::move(disposition);
  return def;
}

GameWorld make_world() {
  registry::Registry registry;
  // The loop takes each definition by value because the elements of a braced list are const and
  // could not be moved from.
  for (registry::EntityDef def : {everything("Everything"), growing("Growing"), building("Bench"), crop("Berry"),
                                  pawn("Colonist", false), pawn("Goblin", true), base("Plain")}) {
    // The key is copied out first, since the definition is moved into the same call together with
    // its own id.
    std::string id = def.id;
    registry.entities.emplace(std::move(id), std::move(def));
  }
  return GameWorld(std::move(registry), Events{});
}

// ItemStack belongs here even for a definition without an item_stack section; such an entity gets
// a stack of 1 with a maximum of 1.
const Names kBase = {"Position", "Render", "Name", "EntityType", "ItemStack"};
// Pawns carry no ItemStack, so this set is written out rather than built from kBase.
const Names kColonist = {"Position", "Render", "Name", "EntityType", "Pawn", "Eyes", "Hunger", "Tiredness",
                         "Mood", "Inventory", "Vitality", "WorkPreferences", "Skills", "CombatDisposition"};
// Compared with a colonist, a hostile pawn has no Hunger, Tiredness, Mood, Inventory or
// CombatDisposition, and has Hostile instead.
const Names kHostile = {"Position", "Render", "Name",     "EntityType", "Pawn",
                        "Eyes",     "Vitality", "WorkPreferences", "Skills", "Hostile"};

// Works on its own copy of the set, so the shared constants stay as they are. A name that is
// already present changes nothing.
Names with(Names names, std::initializer_list<const char*> more) {
  for (const char* n : more) names.insert(n);
  return names;
}

// Picks at most one of the two blueprint flags of a SpawnContext for a case.
enum class Flag { None, Construction, Planting };

TEST(SpawnTest, EachKindOfDefinitionGetsExactlyItsComponents) {
  struct Case {
    std::string def;
    Flag flag;
    bool faction;
    Names expected;
  };
  // Perishable has no section of its own in these definitions: it is expected wherever the edible
  // section is present.
  const Names all_sections = with(kBase, {"Blocking", "MovementCost", "Haulable", "Edible", "Perishable", "Size",
                                          "Choppable", "Mineable", "Harvestable", "Workshop", "WorkshopState",
                                          "Sleepable", "LeisureItem"});
  // What is left of the same definition as a blueprint: the physical and item sections stay, while
  // work targets, workshop, bed and leisure use are held back. Construction and planting give the
  // same result.
  const Names blueprint_sections = with(kBase, {"Blocking", "MovementCost", "Haulable", "Edible", "Perishable", "Size"});
  // The flags act on non-pawns only: a colonist spawned with the construction flag still gets its
  // full set. The goblin is given a faction and must come out without Owner and FactionMember.
  const std::vector<Case> cases = {
      {"Plain", Flag::None, false, kBase},
      {"Everything", Flag::None, false, all_sections},
      {"Everything", Flag::Construction, false, blueprint_sections},
      {"Everything", Flag::Planting, false, blueprint_sections},
      {"Growing", Flag::None, false,
       with(kBase, {"Blocking", "MovementCost", "Haulable", "Edible", "Perishable", "Size", "Mineable", "Workshop",
                    "WorkshopState", "Sleepable", "LeisureItem", "Growable", "GrowthSprites"})},
      {"Growing", Flag::Planting, false, blueprint_sections},
      {"Bench", Flag::None, false, with(kBase, {"Blocking", "Size", "Buildable", "Workshop", "WorkshopState"})},
      {"Bench", Flag::Construction, true, with(kBase, {"Blocking", "Size", "Buildable", "Owner", "FactionMember"})},
      {"Berry", Flag::None, false, with(kBase, {"Plantable", "Growable", "GrowthSprites"})},
      {"Berry", Flag::Planting, true, with(kBase, {"Plantable", "Owner", "FactionMember"})},
      {"Colonist", Flag::None, false, kColonist},
      {"Colonist", Flag::Construction, true, with(kColonist, {"Owner", "FactionMember"})},
      {"Goblin", Flag::None, true, kHostile},
  };
  for (const Case& c : cases) {
    GameWorld world = make_world();
    // The faction entity has no Position, so it does not affect the area list or the tile count
    // checked below.
    const Entity faction = world.store_entity(Faction{"ann", "Ann"});
    SpawnContext ctx = SpawnContext::at("map_ann", 4, 5);
    ctx.construction_blueprint = c.flag == Flag::Construction;
    ctx.planting_blueprint = c.flag == Flag::Planting;
    if (c.faction) ctx.faction = faction;
    const std::optional<Entity> e = world.spawn(c.def, std::move(ctx));
    ASSERT_TRUE(e.has_value()) << c.def;
    EXPECT_EQ(components_of(world, *e), c.expected) << c.def << " flag " << static_cast<int>(c.flag);
    EXPECT_EQ(*world.ecs.get<Position>(*e), (Position{4, 5, "map_ann"}));
    EXPECT_EQ(*world.ecs.get<EntityType>(*e), EntityType(c.def));
    // The goblin is left out because it has neither component to read, which the set comparison
    // above has already checked.
    if (c.faction && c.def != "Goblin") {
      EXPECT_EQ(world.ecs.get<Owner>(*e)->id, "ann");
      EXPECT_EQ(world.ecs.get<world::FactionMember>(*e)->faction, faction);
    }
    // Every spawn is finished: marked changed, filed, counted unless it is a pawn.
    EXPECT_TRUE(world.dirty.contains(*e));
    EXPECT_TRUE(testing_support::listed(world.entities_in_area("map_ann"), *e));
    // Nothing else stands on (4, 5) in this fresh world, so the answer depends on the spawned
    // entity alone.
    EXPECT_EQ(world.tile_occupied("map_ann", 4, 5), !world.ecs.has<Pawn>(*e));
    EXPECT_TRUE(world.get_string_id(*e).has_value());
  }
}

TEST(SpawnTest, SectionValuesAreCopied) {
  GameWorld world = make_world();
  // A tick other than zero shows that the expiry is counted from the time of spawning: 1000 + 600
  // = 1600.
  world.tick = 1000;
  const Entity e = *world.spawn("Everything", SpawnContext::at("a", 0, 0));
  EXPECT_EQ(*world.ecs.get<Render>(e), (Render{3, 4, 1, 2, 5}));
  EXPECT_EQ(*world.ecs.get<Name>(e), (Name{"Everything name", "Everything name", ""}));
  EXPECT_EQ(world.ecs.get<MovementCost>(e)->cost, 7u);
  EXPECT_EQ(world.ecs.get<Edible>(e)->nutrition, 4.5);
  EXPECT_EQ(world.ecs.get<Perishable>(e)->expires_at_tick, 1600u);
  EXPECT_EQ(*world.ecs.get<Size>(e), (Size{2, 3}));
  EXPECT_EQ(world.ecs.get<Choppable>(e)->work_required, 12u);
  EXPECT_EQ(world.ecs.get<Mineable>(e)->work_required, 13u);
  EXPECT_EQ(*world.ecs.get<Harvestable>(e), (Harvestable{true, 11}));
  EXPECT_EQ(*world.ecs.get<Workshop>(e), (Workshop{"Workbench", 0, 0}));
  EXPECT_EQ(*world.ecs.get<WorkshopState>(e), WorkshopState{});
  EXPECT_EQ(world.ecs.get<Sleepable>(e)->recovery_rate, 1.5);
  EXPECT_EQ(world.ecs.get<LeisureItem>(e)->quality, 0.5);

  const Entity bench = *world.spawn("Bench", SpawnContext::at("a", 0, 0));
  // The reference is last read before the next spawn, so the test does not rely on references
  // outliving one.
  const Buildable& b = *world.ecs.get<Buildable>(bench);
  // Only type and count reach the component, in the definition's order; the optional third value
  // of a material is not part of it.
  EXPECT_EQ(b.requirements, (std::vector<MaterialCount>{{EntityType("Log"), 2}, {EntityType("Stone"), 1}}));
  EXPECT_EQ(b.work_required, 40.0);
  EXPECT_TRUE(b.creates_interior);
  EXPECT_EQ(b.door_offset, (I32Pair{1, 2}));
  EXPECT_EQ(b.interior_size, (U32Pair{8, 10}));
  EXPECT_FALSE(b.portal_offset.has_value());
  EXPECT_TRUE(b.drag_to_build);

  const Entity berry = *world.spawn("Berry", SpawnContext::at("a", 0, 0));
  EXPECT_EQ(*world.ecs.get<Plantable>(berry), (Plantable{{{EntityType("BerrySeed"), 1}}, 20.0}));
  // Growth starts at 0.0 out of 10.0, and the final 2 matches the two stage sprites of the
  // definition.
  EXPECT_EQ(*world.ecs.get<Growable>(berry), (Growable{0.0, 10.0, 0, 2}));
  EXPECT_EQ(world.ecs.get<GrowthSprites>(berry)->stages, (std::vector<U32Pair>{{0, 0}, {1, 0}}));
}

TEST(SpawnTest, StackCountAndMax) {
  struct Case {
    std::string def;
    std::uint32_t count;
    ItemStack expected;
  };
  // A count of 0 becomes 1, while 10 stays 10 although the maximum is 5: the lower bound is
  // enforced and the upper one is not.
  const std::vector<Case> cases = {
      {"Everything", 0, {1, 5}},
      {"Everything", 10, {10, 5}},  // not limited to the max
      {"Plain", 1, {1, 1}},         // no item_stack section
  };
  for (const Case& c : cases) {
    GameWorld world = make_world();
    const Entity e = *world.spawn(c.def, SpawnContext::at("a", 0, 0).with_stack_count(c.count));
    EXPECT_EQ(*world.ecs.get<ItemStack>(e), c.expected) << c.def << " " << c.count;
  }
  // The raise to 1 happens in the context itself, before any spawn sees the count.
  EXPECT_EQ(SpawnContext::at("a", 0, 0).with_stack_count(0).stack_count, 1u);
}

TEST(SpawnTest, SpoilTickSaturates) {
  GameWorld world = make_world();
  // Adding the 600 ticks of shelf life would pass the largest value by exactly one and wrap to 0,
  // making the item spoiled at once. The tick must stop at the maximum instead.
  world.tick = std::numeric_limits<std::uint64_t>::max() - 599;
  const Entity e = *world.spawn("Everything", SpawnContext::at("a", 0, 0));
  EXPECT_EQ(world.ecs.get<Perishable>(e)->expires_at_tick, std::numeric_limits<std::uint64_t>::max());
}

TEST(SpawnTest, UnknownDefinitionChangesNothingAndDrawsNothing) {
  GameWorld world = make_world();
  // A copy of the generator yields the same numbers as the original. If the failed spawn had drawn
  // anything, the two next values compared at the end would differ.
  utils::ChaChaRng before = world.rng.generator;
  EXPECT_FALSE(world.spawn("Nope", SpawnContext::at("a", 0, 0)).has_value());
  EXPECT_EQ(world.ecs.size(), 0u);
  EXPECT_TRUE(world.ids().empty());
  EXPECT_EQ(world.rng.generator.next_u64(), before.next_u64());
}

TEST(SpawnTest, ColonistNamesSpritesAndDisposition) {
  struct Case {
    std::optional<std::pair<std::string, std::string>> name;
    std::optional<std::string> disposition;
    std::string full;
    CombatDisposition expected;
  };
  // An empty last name leaves no trailing space in the full name. Dispositions match by exact
  // case, so "timid" falls back to Brave, as a missing one does.
  const std::vector<Case> cases = {
      {std::pair<std::string, std::string>{"Ann", ""}, std::nullopt, "Ann", CombatDisposition::Brave},
      {std::pair<std::string, std::string>{"Ann", "Lee"}, "Timid", "Ann Lee", CombatDisposition::Timid},
      {std::pair<std::string, std::string>{"Bo", "Ek"}, "timid", "Bo Ek", CombatDisposition::Brave},
  };
  for (const Case& c : cases) {
    // The disposition is part of the definition, so each case needs a registry of its own instead
    // of make_world.
    registry::Registry registry;
    registry.entities.emplace("Colonist", pawn("Colonist", false, c.disposition));
    GameWorld world(std::move(registry), Events{});
    SpawnContext ctx = SpawnContext::at("a", 1, 2);
    ctx.name = c.name;
    // Sprites in the context replace the definition's {3, 4}; the remaining render numbers still
    // come from the definition.
    ctx.sprites = U32Pair{12, 3};
    ctx.stack_count = 9;
    const Entity e = *world.spawn("Colonist", std::move(ctx));
    EXPECT_EQ(*world.ecs.get<Name>(e), (Name{c.full, c.name->first, c.name->second}));
    EXPECT_EQ(*world.ecs.get<CombatDisposition>(e), c.expected);
    EXPECT_EQ(*world.ecs.get<Render>(e), (Render{12, 3, 1, 2, 5}));
    EXPECT_EQ(world.ecs.get<Eyes>(e)->radius_tiles, 50u);
    EXPECT_EQ(*world.ecs.get<Hunger>(e), (Hunger{0.0, 100.0}));
    EXPECT_EQ(*world.ecs.get<Tiredness>(e), (Tiredness{0.0, 100.0}));
    EXPECT_EQ(world.ecs.get<Mood>(e)->current, 50.0);
    EXPECT_EQ(*world.ecs.get<Inventory>(e), (Inventory{{}, 5}));
    EXPECT_EQ(*world.ecs.get<Vitality>(e), (Vitality{100.0, 100.0}));
    EXPECT_EQ(*world.ecs.get<WorkPreferences>(e), WorkPreferences{});
    EXPECT_EQ(*world.ecs.get<Pawn>(e), (Pawn{0.0, ""}));
  }
}

TEST(SpawnTest, ColonistWithoutANameDrawsOneWithoutTouchingTheWorldGenerator) {
  GameWorld world = make_world();
  // Taken before the spawn, then advanced by one id draw, so it lines up with the world's
  // generator only if the name was drawn from somewhere else.
  utils::ChaChaRng copy = world.rng.generator;
  const Entity e = *world.spawn("Colonist", SpawnContext::at("a", 0, 0));
  const Name& name = *world.ecs.get<Name>(e);
  EXPECT_FALSE(name.first.empty());
  EXPECT_EQ(name.full, name.last.empty() ? name.first : name.first + " " + name.last);
  EXPECT_EQ(*world.ecs.get<Render>(e), (Render{3, 4, 1, 2, 5}));
  // Only the id was drawn from the world's generator.
  utils::random_entity_id(copy);
  EXPECT_EQ(world.rng.generator.next_u64(), copy.next_u64());
}

TEST(SpawnTest, FactionWithoutFactionComponentGivesAnEmptyOwner) {
  GameWorld world = make_world();
  // A live entity that carries only a Name, to stand in the place of a faction.
  const Entity not_a_faction = world.store_entity(Name{});
  SpawnContext ctx = SpawnContext::at("a", 0, 0);
  ctx.faction = not_a_faction;
  const Entity e = *world.spawn("Plain", std::move(ctx));
  EXPECT_EQ(world.ecs.get<Owner>(e)->id, "");
  // Membership still records the entity as given, even though no owner id could be read from it.
  EXPECT_EQ(world.ecs.get<world::FactionMember>(e)->faction, not_a_faction);
  // The lookup also accepts a handle that was not stored in this world.
  EXPECT_EQ(faction_owner_id(world, Entity{999, 0}), "");
}

TEST(SpawnTest, ZonesAndTeleportersAreRawBundles) {
  GameWorld world = make_world();
  const Entity faction = world.store_entity(Faction{"ann", "Ann"});
  const Entity zone = spawn_zone(world, "map_ann", 3, 4, 5, 6, ZoneType::Forestry, true, faction);
  // Raw bundles get no Name, EntityType or ItemStack, unlike anything spawned from a definition.
  EXPECT_EQ(components_of(world, zone), (Names{"Position", "Zone", "Render", "Owner", "FactionMember"}));
  EXPECT_EQ(*world.ecs.get<Zone>(zone), (Zone{ZoneType::Forestry, 5, 6, true}));
  EXPECT_EQ(*world.ecs.get<Render>(zone), (Render{0, 0, 1, 1, 0}));
  EXPECT_EQ(world.ecs.get<Owner>(zone)->id, "ann");
  // A zone is listed in its area but does not occupy its tile, whereas the teleporter below does.
  EXPECT_FALSE(world.tile_occupied("map_ann", 3, 4));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area("map_ann"), zone));

  const Entity tp = spawn_teleporter(world, Position{1, 1, "map_ann"}, 6, 7, Teleporter{"x", 2, 2, "Door"});
  EXPECT_EQ(components_of(world, tp), (Names{"Position", "Render", "Teleporter"}));
  EXPECT_EQ(*world.ecs.get<Render>(tp), (Render{6, 7, 1, 1, 8}));
  EXPECT_TRUE(world.tile_occupied("map_ann", 1, 1));
  EXPECT_TRUE(world.get_string_id(tp).has_value());
}

}  // namespace spawn_test
}  // namespace ormela::world
