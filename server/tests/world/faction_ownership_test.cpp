/*
 * Checks how factions are found or created by id, which player names are free, and the queries
 * that select buildings and zones by owner and area. The tests fill a small world and compare what
 * a query returns with what was placed there. Ownership is matched by the faction's id string,
 * while zones are spawned with the faction's entity handle, so the factions must exist before
 * their zones. Rectangles hold a signed corner and an unsigned size, and the geometry tests pin
 * down their edges near the 32-bit limits.
 */
#include "world/faction_ownership.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "world/game_world.hpp"

namespace ormela::world {
namespace faction_ownership_test {

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Global because the handler is a plain function without state of its own; FactionWorld sets it
// back to 0, so one test's count does not leak into the next.
int created = 0;
void count_create(GameWorld&, Entity, Payload&) { ++created; }

struct FactionWorld {
  // The reset runs in the constructor body, after the world is built, so the count starts with
  // what the test itself does.
  FactionWorld() : world(registry::Registry{}, table()) { created = 0; }
  static Events table() {
    Events events;
    events.on(Event::on_create, "Count", count_create);
    return events;
  }
  GameWorld world;
};

TEST(FindOrCreateFactionTest, CreatesOnceAndFindsAgain) {
  FactionWorld f;
  GameWorld& world = f.world;
  const Entity a = find_or_create_faction(world, "npc:bandits", "npc:bandits");
  // The id alone decides the match: the different name neither creates a second faction nor
  // replaces the stored name, as the Faction comparison below shows.
  const Entity b = find_or_create_faction(world, "npc:bandits", "Other name");
  EXPECT_EQ(a, b);
  EXPECT_EQ(world.ecs.count<Faction>(), 1u);
  EXPECT_EQ(world.get_string_id(a), "npc:bandits");
  EXPECT_EQ(world.entity_by_id("npc:bandits"), a);
  EXPECT_EQ(*world.ecs.get<Faction>(a), (Faction{"npc:bandits", "npc:bandits"}));
  EXPECT_EQ(world.ecs.get<Owner>(a)->id, "npc:bandits");
  EXPECT_TRUE(world.ecs.get<FactionGoals>(a)->goals.empty());
  EXPECT_TRUE(world.ecs.get<FactionWorkOrders>(a)->orders.empty());
  EXPECT_EQ(*world.ecs.get<PlannerState>(a), PlannerState{});
  EXPECT_FALSE(world.ecs.has<Position>(a));
  // Not shown to anyone, no event.
  EXPECT_TRUE(world.dirty.empty());
  EXPECT_EQ(created, 0);

  const Entity other = find_or_create_faction(world, "ann", "ann");
  EXPECT_NE(other, a);
  EXPECT_EQ(world.ecs.count<Faction>(), 2u);
}

TEST(FindOrCreateFactionTest, FindsAnUnregisteredFactionByItsId) {
  FactionWorld f;
  GameWorld& world = f.world;
  // A decoy stored first, so that returning whichever faction comes first would fail. Neither
  // entity has a registered id, so the match has to come from the Faction component.
  world.store_entity(Faction{"other", "other"});
  const Entity lost = world.store_entity(Faction{"ann", "Ann"});
  EXPECT_EQ(find_or_create_faction(world, "ann", "ann"), lost);
  EXPECT_EQ(world.ecs.count<Faction>(), 2u);
}

TEST(FindOrCreateFactionTest, AnIdNamingAnotherEntityIsTakenOver) {
  FactionWorld f;
  GameWorld& world = f.world;
  const Entity rock = world.store_entity(Position{1, 1, "a"});
  // The rock holds the id but is no faction, so it can't be returned. The new faction takes the
  // id, and the rock's own entry must go too, or two entities would claim the same id.
  world.register_id(rock, "ann");
  const Entity faction = find_or_create_faction(world, "ann", "ann");
  EXPECT_NE(faction, rock);
  EXPECT_EQ(world.entity_by_id("ann"), faction);
  EXPECT_EQ(world.get_string_id(rock), std::nullopt);  // the two maps stay mirror images
}

TEST(PlayerNameTest, NamesOfOtherEntitiesAreNotAvailable) {
  FactionWorld f;
  GameWorld& world = f.world;
  find_or_create_faction(world, "ann", "ann");
  const Entity pawn = world.store_entity(Position{0, 0, "a"});
  world.register_id(pawn, "0000aaaa-0000-0000-0000-000000000000");
  // Being a faction is not enough to free a name: this one is registered as "bob" but its Faction
  // id is "someone else", so "bob" is refused. "ann" is available because the entity registered
  // under it is the faction with that very id.
  const Entity odd = world.store_entity(Faction{"someone else", "x"});
  world.register_id(odd, "bob");
  struct Case {
    std::string name;
    bool available;
  };
  const std::vector<Case> cases = {{"ann", true},  {"carl", true}, {"", true},
                                   {"0000aaaa-0000-0000-0000-000000000000", false}, {"bob", false}};
  for (const Case& c : cases) EXPECT_EQ(player_name_available(world, c.name), c.available) << c.name;
  EXPECT_EQ(player_name_not_available_text("bob"), "Player name 'bob' is not available");
}

TEST(RectTest, PointInRect) {
  struct Case {
    std::int32_t px, py;
    Rect rect;
    bool inside;
  };
  // A rectangle includes its first cell and excludes the one at corner plus size: x 2 with width 4
  // covers 2 to 5, y 3 with height 5 covers 3 to 7. So (5, 7) is inside, while x 6 and y 8 are
  // outside. A zero width or height covers nothing, not even the corner.
  const std::vector<Case> cases = {
      {2, 3, {2, 3, 4, 5}, true},
      {5, 7, {2, 3, 4, 5}, true},
      {6, 3, {2, 3, 4, 5}, false},
      {2, 8, {2, 3, 4, 5}, false},
      {1, 3, {2, 3, 4, 5}, false},
      {2, 3, {2, 3, 0, 5}, false},
      {2, 3, {2, 3, 4, 0}, false},
      {kI32Max, 0, {kI32Max - 1, 0, 10, 1}, true},    // x + w beyond the 32-bit range
      {kI32Min, 0, {kI32Max, 0, kU32Max, 1}, false},  // no wrap-around to the far side
      {0, 0, {kI32Min, kI32Min, kU32Max, kU32Max}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_rect(c.px, c.py, c.rect), c.inside) << c.px << "," << c.py;
  }
  EXPECT_FALSE(tile_in_any_rect(0, 0, {}));
  EXPECT_TRUE(tile_in_any_rect(5, 5, {{0, 0, 1, 1}, {5, 5, 1, 1}}));
  EXPECT_FALSE(tile_in_any_rect(5, 6, {{0, 0, 1, 1}, {5, 5, 1, 1}}));
}

TEST(OwnershipQueryTest, CountsBuildingsOfOneKindOwnerAndArea) {
  FactionWorld f;
  GameWorld& world = f.world;
  // Puts one building on the map; a null owner leaves it without an Owner component. All share
  // tile (1, 1), since the count depends on kind, owner and area and not on the tile.
  auto place = [&](const char* kind, const char* owner, const char* area) {
    const Entity e = world.spawn_raw(Position{1, 1, area}, EntityType(kind)).first;
    if (owner != nullptr) world.ecs.insert(e, Owner{owner});
  };
  place("Bench", "ann", "map_ann");
  place("Bench", "ann", "map_ann");  // say, a blueprint of one
  place("Bench", "bob", "map_ann");
  place("Bench", nullptr, "map_ann");
  place("Bench", "ann", "map_bob");
  place("Bed", "ann", "map_ann");
  world.store_entity(EntityType("Bench"), Owner{"ann"});  // carried, not positioned
  // Of the seven entities two count: the others differ in owner, area or kind, have no owner, or
  // have no position.
  EXPECT_EQ(count_faction_buildings(world, "ann", "map_ann", "Bench"), 2u);
  EXPECT_EQ(count_faction_buildings(world, "bob", "map_ann", "Bench"), 1u);
  EXPECT_EQ(count_faction_buildings(world, "ann", "map_bob", "Bench"), 1u);
  EXPECT_EQ(count_faction_buildings(world, "ann", "map_ann", "Bed"), 1u);
  EXPECT_EQ(count_faction_buildings(world, "ann", "map_ann", "Kiln"), 0u);
}

// The factions of ann and bob, whose zones the rectangle queries read.
struct ZoneOwners {
  FactionWorld f;
  GameWorld& world = f.world;
  Entity ann = find_or_create_faction(world, "ann", "ann");
  Entity bob = find_or_create_faction(world, "bob", "bob");
};

TEST(OwnershipQueryTest, ZoneRectsOfOneOwnerAndArea) {
  ZoneOwners o;
  auto& [f, world, ann, bob] = o;
  // The local variable world does not hide the namespace here, because a name before :: is looked
  // up among namespaces and types.
  world::spawn_zone(world, "map_ann", 1, 2, 3, 4, ZoneType::Harvest, false, ann);
  world::spawn_zone(world, "map_ann", 5, 6, 7, 8, ZoneType::Forestry, true, ann);
  world::spawn_zone(world, "map_ann", 9, 9, 1, 1, ZoneType::Stockpile, false, bob);
  world::spawn_zone(world, "map_bob", 0, 0, 2, 2, ZoneType::Haul, false, ann);
  // The vectors are compared element by element, so the order counts too: zones come back in the
  // order they were spawned.
  EXPECT_EQ(faction_owned_zone_rects(world, "ann", "map_ann"), (std::vector<Rect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(faction_owned_zone_rects(world, "ann", "map_bob"), (std::vector<Rect>{{0, 0, 2, 2}}));
  EXPECT_EQ(faction_owned_zone_rects(world, "bob", "map_ann"), (std::vector<Rect>{{9, 9, 1, 1}}));
  EXPECT_TRUE(faction_owned_zone_rects(world, "carl", "map_ann").empty());
  EXPECT_EQ(faction_owned_zone_rects_except(world, "ann", "map_ann", ZoneType::Harvest),
            (std::vector<Rect>{{5, 6, 7, 8}}));
}

TEST(OwnershipQueryTest, StockpileRectsOfOneOwnerAndAreaInStoreOrder) {
  ZoneOwners o;
  auto& [f, world, ann, bob] = o;
  world::spawn_zone(world, "map_ann", 4, 4, 2, 2, ZoneType::Stockpile, false, ann);
  world::spawn_zone(world, "map_ann", 0, 0, 9, 9, ZoneType::Harvest, false, ann);  // not a stockpile
  world::spawn_zone(world, "map_ann", 9, 9, 1, 1, ZoneType::Stockpile, false, bob);
  // Height 0 covers no tile, yet the stockpile is still listed. It also lies nearer the origin
  // than the first one but comes after it, so the result is not sorted by position.
  world::spawn_zone(world, "map_ann", 1, 1, 3, 0, ZoneType::Stockpile, false, ann);
  world::spawn_zone(world, "map_bob", 0, 0, 2, 2, ZoneType::Stockpile, false, ann);
  struct Case {
    std::string owner;
    std::string area;
    std::vector<Rect> expected;
  };
  const std::vector<Case> cases = {
      {"ann", "map_ann", {{4, 4, 2, 2}, {1, 1, 3, 0}}},
      {"ann", "map_bob", {{0, 0, 2, 2}}},
      {"bob", "map_ann", {{9, 9, 1, 1}}},
      {"bob", "map_bob", {}},
      {"ann", "map_none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner + " in " + c.area);
    EXPECT_EQ(faction_stockpile_rects(world, c.owner, c.area), c.expected);
  }
}

}  // namespace faction_ownership_test
}  // namespace ormela::world
