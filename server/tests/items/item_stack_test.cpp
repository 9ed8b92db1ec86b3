/*
 * Exercises how units of items move between a pawn's hands, its inventory and the cells of a map.
 * The tests climb from the bare merge rules, through finding a partner and absorbing on one cell,
 * to putting an item down over the drop cell, its neighbours and cells farther out; splitting,
 * lifting and spilling on death follow. Apart from the bare rules, a test builds its own
 * TestWorld, sets out stacks with ground_stack and carried_stack, calls the function under test
 * and reads back counts, positions, area lists and occupancy. Destruction is queued, not
 * immediate, so a doomed entity can still be read afterwards. Tests that check the dirty set clear
 * it after the setup, so that it holds just the marks of the call.
 */
#include "items/item_stack.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/game_world.hpp"
#include "world/pathfinding.hpp"
#include "../support/world_lists.hpp"
#include "views/serialize.hpp"

namespace ormela::items {
namespace item_stack_test {

// A view, so code that fills the area of a Position copies it into a std::string first, while the
// cell functions take it as it is.
constexpr std::string_view kArea = "a";

// A world with one 20 by 20 map.
struct TestWorld : GameWorld {
  // The event table is handed over at construction, so a test that needs handlers registers them
  // on its own table first and then moves it in, as the death test does.
  explicit TestWorld(world::Events table = world::Events{}) : GameWorld(registry::Registry{}, std::move(table)) {
    cartographer.create_map(kArea, 20, 20);
  }
};

// The defaults describe one Berry with a maximum of 10. An empty spoil means that the builders add
// no Perishable at all, which the merge rules treat differently from any spoil tick.
struct StackDesc {
  const char* type = "Berry";
  std::uint32_t count = 1;
  std::uint32_t max = 10;
  std::optional<std::uint64_t> spoil;
};

StackDesc stack_of(std::uint32_t count, std::optional<std::uint64_t> spoil = std::nullopt, const char* type = "Berry",
               std::uint32_t max = 10) {
  return StackDesc{type, count, max, spoil};
}

// A stack lying on a cell, spawned the normal way (filed and counted).
Entity ground_stack(GameWorld& world, std::int32_t x, std::int32_t y, StackDesc desc) {
  // Render is part of the recipe because splitting a stack needs one: a source without it yields
  // no part. The split test also compares the part's Render with these same numbers.
  const Entity e = world
                       .spawn_raw(Position{x, y, std::string(kArea)}, EntityType(desc.type),
                                  ItemStack{desc.count, desc.max}, Render{1, 2, 1, 1, 3})
                       .first;
  if (desc.spoil) world.ecs.insert(e, Perishable{*desc.spoil});
  return e;
}

// A stack in a pawn's hands: registered, without position.
std::pair<Entity, std::string> carried_stack(GameWorld& world, StackDesc desc) {
  // The id is returned along with the entity because an Inventory names its items by id, not by
  // entity.
  auto made = world.create_entity(EntityType(desc.type), ItemStack{desc.count, desc.max}, Render{1, 2, 1, 1, 3});
  if (desc.spoil) world.ecs.insert(made.first, Perishable{*desc.spoil});
  return made;
}

// Reads the component without a check, so the entity must hold an ItemStack. That still works for
// an entity queued for destruction, which keeps its components while it waits in the queue.
std::uint32_t count_of(const GameWorld& world, Entity e) { return world.ecs.get<ItemStack>(e)->count; }

// Asks the area's own list and not the Position component: the two have to agree, and a move that
// updated one of them alone would show up here.
bool is_filed(const GameWorld& world, Entity e, std::string_view area) {
  return testing_support::listed(world.entities_in_area(area), e);
}

// Scans the destroy list by entity, whatever area the entry is announced to.
bool is_queued(const GameWorld& world, Entity e) {
  for (const world::DestroyEntry& entry : world.destroy_list()) {
    if (entry.entity == e) return true;
  }
  return false;
}

// ---- Merge rules --------------------------------------------------------------------------------

TEST(ItemStackTest, PerishableStacksMergeOnlyWithinFourHundredTicks) {
  struct Case {
    std::optional<std::uint64_t> a, b;
    bool merge;
  };
  // The limit is inclusive and works both ways: 1000 and 1400 are 400 apart and merge, 1401 is one
  // too far. A perishable and a lasting stack do not mix. The last two rows guard the arithmetic:
  // 0 minus UINT64_MAX wraps to 1, which would look close, and UINT64_MAX plus 400 wraps to 399,
  // which would make ticks exactly 400 apart look far.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true}, {1000, 1400, true},  {1400, 1000, true},
      {1000, 1401, false},                {1401, 1000, false}, {1000, std::nullopt, false},
      {std::nullopt, 1000, false},        {0, UINT64_MAX, false}, {UINT64_MAX, UINT64_MAX - 400, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(perishable_merge_compatible(c.a, c.b), c.merge)
        << (c.a ? std::to_string(*c.a) : "none") << " / " << (c.b ? std::to_string(*c.b) : "none");
  }
  EXPECT_TRUE(stacks_merge_compatible(EntityType("Log"), 10, EntityType("Log"), 10));
  // The maximum is part of what makes two stacks alike, so logs stacking to 10 do not join logs
  // stacking to 20.
  EXPECT_FALSE(stacks_merge_compatible(EntityType("Log"), 10, EntityType("Log"), 20));
  EXPECT_FALSE(stacks_merge_compatible(EntityType("Log"), 10, EntityType("Stone"), 10));
}

TEST(ItemStackTest, AnItemWithoutStackCountsAsOneOfOne) {
  TestWorld world;
  const Entity bare = world.store_entity(EntityType("Log"));
  const Entity stacked = world.store_entity(ItemStack{3, 7});
  // Reading a missing ItemStack as one of one makes such an item a full stack, so the partner
  // search needs no special case to pass it over.
  EXPECT_EQ(read_item_stack(world, bare), (StackSize{1, 1}));
  EXPECT_EQ(read_item_stack(world, stacked), (StackSize{3, 7}));
}

TEST(ItemStackTest, AMergePartnerLiesExactlyOnTheCellAndHasRoom) {
  TestWorld world;
  world.cartographer.create_map("b", 20, 20);
  ground_stack(world, 5, 4, stack_of(1));                                           // next cell
  world.spawn_raw(Position{5, 5, "b"}, EntityType("Berry"), ItemStack{1, 10});  // same cell, other area
  ground_stack(world, 5, 5, stack_of(10));                                          // full
  // Read as one of one, this berry differs from the maximum of 10 asked for and has no room
  // either.
  world.spawn_raw(Position{5, 5, std::string(kArea)}, Pawn{}, EntityType("Berry"));  // no stack: one of one
  const EntityType berry("Berry");
  // Each of the four entities set out so far fails for a different reason: wrong cell, wrong area,
  // no room, no stack.
  EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 10, std::nullopt), std::nullopt);
  const Entity open = ground_stack(world, 5, 5, stack_of(3));
  EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 10, std::nullopt), open);
  // The last argument names an entity to leave out of the search. With the one open stack left
  // out, no partner remains.
  EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 10, std::nullopt, open), std::nullopt);
  // Asked for a maximum of 1, the open stack no longer matches because its maximum is 10, and the
  // berry read as one of one matches but is full.
  EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 1, std::nullopt), std::nullopt);
}

TEST(ItemStackTest, AStackOnItsWayOutTakesNoMerges) {
  TestWorld world;
  const Entity doomed = ground_stack(world, 5, 5, stack_of(4));
  const Entity other = ground_stack(world, 5, 5, stack_of(6));
  // This queues the entity and leaves it on its cell with its 4 units, so the partner search has
  // to skip it on purpose, although it shows room for 6.
  world.destroy_entity(doomed);
  const EntityType berry("Berry");
  EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 10, std::nullopt), other);
  const Entity item = carried_stack(world, stack_of(5)).first;
  // The other stack has room for 4 of the 5 units, 6 + 4 = 10. The 1 unit left cannot lie on the
  // drop cell, which is still occupied, so it goes to the first free neighbour, north.
  resolve_spilled_item_at(world, item, kArea, 5, 5);
  EXPECT_EQ(count_of(world, doomed), 4u) << "units merged into it would vanish with it";
  EXPECT_EQ(count_of(world, other), 10u);
  EXPECT_EQ(*world.ecs.get<Position>(item), (Position{5, 4, std::string(kArea)})) << "the rest lies next to them";
  EXPECT_EQ(count_of(world, item), 1u);
}

// ---- Absorbing onto the stacks of one cell ----------------------------------------------------------

TEST(ItemStackTest, AbsorbingFillsTheStackOnTheCellUpToItsMaximum) {
  struct Case {
    std::uint32_t on_ground, dropped;
    std::uint32_t ground_after, item_after;
    bool absorbed;
  };
  // The units moved are the smaller of the room and the dropped count. With 7 on the ground the
  // room is 3, so 5 dropped leave 2; with 8 the room is 2, so 3 leave 1 and 2 leave none. A full
  // stack takes nothing, and the item keeps its 4.
  const Case cases[] = {
      {7, 5, 10, 2, false},
      {8, 3, 10, 1, false},
      {8, 2, 10, 0, true},
      {10, 4, 10, 4, false},
  };
  for (const Case& c : cases) {
    TestWorld world;
    const Entity ground = ground_stack(world, 5, 5, stack_of(c.on_ground));
    const Entity item = carried_stack(world, stack_of(c.dropped)).first;
    // Clears the marks of the setup, so that the check below sees just what absorbing marked.
    world.dirty.clear();
    // The last argument is the area the item's destruction is announced to. It is a name that
    // belongs to no map here, which shows that it reaches the destroy entry unchanged instead of
    // being taken from the cell.
    EXPECT_EQ(absorb_onto_stacks_at(world, item, EntityType("Berry"), kArea, 5, 5, "announce"), c.absorbed);
    EXPECT_EQ(count_of(world, ground), c.ground_after);
    // A ground stack is marked dirty just when its count changed; the full stack in the last row
    // must stay unmarked.
    EXPECT_EQ(world.dirty.contains(ground), c.on_ground != c.ground_after);
    if (c.absorbed) {
      ASSERT_EQ(world.destroy_list().size(), 1u);
      EXPECT_EQ(world.destroy_list()[0].entity, item);
      EXPECT_EQ(world.destroy_list()[0].area, "announce");
    } else {
      EXPECT_TRUE(world.destroy_list().empty());
      EXPECT_EQ(count_of(world, item), c.item_after);
    }
  }
}

TEST(ItemStackTest, AbsorbingSpreadsOverSeveralStacksOfOneCellFirstInStoreOrder) {
  TestWorld world;
  // Holds a low slot for a moment. Once it is removed, the stack spawned second gets that slot, so
  // spawn order and store order differ and the test can tell which of them decides.
  const Entity filler = world.store_entity(Name{});
  const Entity later_slot = ground_stack(world, 5, 5, stack_of(9));
  world.remove_entity_now(filler);
  const Entity earlier_slot = ground_stack(world, 5, 5, stack_of(9));  // reuses the freed lower slot
  // A precondition of the test: if the freed slot were not reused, the checks below could not tell
  // the two orders apart.
  ASSERT_LT(earlier_slot.index, later_slot.index);
  const Entity item = carried_stack(world, stack_of(1)).first;
  EXPECT_TRUE(absorb_onto_stacks_at(world, item, EntityType("Berry"), kArea, 5, 5, kArea));
  EXPECT_EQ(count_of(world, earlier_slot), 10u);
  EXPECT_EQ(count_of(world, later_slot), 9u);

  // The earlier slot is full by now, so the search moves on to the later one. That has room for 1
  // of the 2 units, and the call answers false because 1 is left over.
  const Entity bigger = carried_stack(world, stack_of(2)).first;
  EXPECT_FALSE(absorb_onto_stacks_at(world, bigger, EntityType("Berry"), kArea, 5, 5, kArea));
  EXPECT_EQ(count_of(world, later_slot), 10u);
  EXPECT_EQ(count_of(world, bigger), 1u);
}

TEST(ItemStackTest, StacksOfOtherKindMaximumOrFreshnessAreNotMergedInto) {
  struct Case {
    const char* what;
    StackDesc ground;
    StackDesc dropped;
    bool merges;
  };
  // The rows change one property at a time from a matching pair. The first has ticks exactly 400
  // apart with the ground stack spoiling later, so the dropped item being the older one does not
  // prevent the merge.
  const Case cases[] = {
      {"same kind and freshness", stack_of(1, 1400), stack_of(1, 1000), true},
      {"spoil ticks 401 apart", stack_of(1, 1000), stack_of(1, 1401), false},
      {"perishable onto lasting", stack_of(1), stack_of(1, 1000), false},
      {"lasting onto perishable", stack_of(1, 1000), stack_of(1), false},
      {"another maximum", stack_of(1, std::nullopt, "Berry", 20), stack_of(1), false},
      {"another kind", stack_of(1, std::nullopt, "Apple"), stack_of(1), false},
  };
  for (const Case& c : cases) {
    TestWorld world;
    const Entity ground = ground_stack(world, 5, 5, c.ground);
    const Entity item = carried_stack(world, c.dropped).first;
    EXPECT_EQ(absorb_onto_stacks_at(world, item, EntityType(c.dropped.type), kArea, 5, 5, kArea), c.merges) << c.what;
    // Both sides start at 1, so a merge gives 2 and a refusal leaves the ground stack as it was.
    EXPECT_EQ(count_of(world, ground), c.merges ? 2u : 1u) << c.what;
  }
}

TEST(ItemStackTest, AMergedPerishableStackKeepsTheEarlierSpoilTick) {
  TestWorld world;
  const Entity ground = ground_stack(world, 5, 5, stack_of(2, 1400));
  const Entity item = carried_stack(world, stack_of(3, 1000)).first;
  EXPECT_TRUE(absorb_onto_stacks_at(world, item, EntityType("Berry"), kArea, 5, 5, kArea));
  // The merged stack takes the smaller of 1400 and 1000. Keeping the ground stack's own tick would
  // give the 3 older units 400 extra ticks of life.
  EXPECT_EQ(world.ecs.get<Perishable>(ground)->expires_at_tick, 1000u);
  EXPECT_EQ(count_of(world, ground), 5u);
}

TEST(ItemStackTest, AnItemWithoutStackIsFullAndGetsOneOfOneWhenNotAbsorbed) {
  TestWorld world;
  // Here the maximum matches as well, since one of one meets a dropped log with a maximum of 1.
  // The refusal therefore comes from the lack of room alone.
  const Entity bare_on_ground = world.spawn_raw(Position{5, 5, std::string(kArea)}, EntityType("Log")).first;
  const Entity item = carried_stack(world, stack_of(1, std::nullopt, "Log", 1)).first;
  EXPECT_FALSE(absorb_onto_stacks_at(world, item, EntityType("Log"), kArea, 5, 5, kArea));
  // Reading the ground item as one of one must not write an ItemStack onto it.
  EXPECT_FALSE(world.ecs.has<ItemStack>(bare_on_ground));

  const Entity bare_item = world.create_entity(EntityType("Log")).first;
  EXPECT_FALSE(absorb_onto_stacks_at(world, bare_item, EntityType("Log"), kArea, 5, 5, kArea));
  // The dropped item, unlike the one on the ground, is given a real ItemStack when it is not
  // absorbed, so whatever handles it next finds a count to work with.
  ASSERT_TRUE(world.ecs.has<ItemStack>(bare_item));
  EXPECT_EQ(*world.ecs.get<ItemStack>(bare_item), (ItemStack{1, 1}));
}

TEST(ItemStackTest, AnItemLyingOnTheCellIsNeverMergedIntoItself) {
  TestWorld world;
  const Entity lying = ground_stack(world, 5, 5, stack_of(4));
  // Its own kind, its own maximum and room for 6 make the stack look like a perfect partner for
  // itself. The item has to be left out of the search, or it would merge its 4 units into itself
  // and end up queued.
  EXPECT_FALSE(absorb_onto_stacks_at(world, lying, EntityType("Berry"), kArea, 5, 5, kArea));
  EXPECT_EQ(count_of(world, lying), 4u);
  EXPECT_TRUE(world.destroy_list().empty());
}

// ---- Placing and drop checks ------------------------------------------------------------------------

TEST(ItemStackTest, AStackQueuedForDestructionTakesNoMerges) {
  // Runs the same cell with and without a healthy stack beside the doomed one, which separates
  // passing over the doomed stack from refusing the cell altogether.
  for (const bool other_partner : {true, false}) {
    SCOPED_TRACE(other_partner ? "another stack on the cell" : "no other stack");
    TestWorld world;
    const Entity doomed = ground_stack(world, 5, 5, stack_of(2));
    const Entity other = other_partner ? ground_stack(world, 5, 5, stack_of(3)) : Entity{};
    world.destroy_entity(doomed);
    const EntityType berry("Berry");
    EXPECT_EQ(find_merge_partner_with_room(world, kArea, 5, 5, berry, 10, std::nullopt),
              other_partner ? std::optional<Entity>(other) : std::nullopt);
    // Without another partner the cell refuses the drop: the queued stack still occupies it, so it
    // is not empty, yet it takes no units.
    EXPECT_EQ(tile_accepts_item_for_drop(world, kArea, 5, 5, berry, 1, 10, std::nullopt), other_partner);

    const Entity item = carried_stack(world, stack_of(4)).first;
    resolve_spilled_item_at(world, item, kArea, 5, 5);
    EXPECT_EQ(count_of(world, doomed), 2u);  // what merged into it would go with it
    if (other_partner) {
      // All 4 units fit, 3 + 4 = 7, so the carried item is used up and queued.
      EXPECT_EQ(count_of(world, other), 7u);
      EXPECT_TRUE(world.queued_for_destruction(item));
    } else {
      // It lies as it is, on the first free cell of the put-down order.
      EXPECT_EQ(*world.ecs.get<Position>(item), (Position{5, 4, std::string(kArea)}));
      EXPECT_EQ(count_of(world, item), 4u);
      EXPECT_FALSE(world.queued_for_destruction(item));
    }
  }
}

TEST(ItemStackTest, PlacingAnItemFilesItCountsItClearsItsDesignationAndShowsIt) {
  TestWorld world;
  world.cartographer.create_map("b", 20, 20);
  const Entity item = carried_stack(world, stack_of(1)).first;
  // Placing clears this order; moving items off a blocked footprint, tested further down, keeps
  // it.
  world.ecs.insert(item, Designated{DesignationKind::Haul, "ann"});
  place_item_at(world, item, kArea, 3, 4);
  EXPECT_EQ(*world.ecs.get<Position>(item), (Position{3, 4, "a"}));
  EXPECT_TRUE(is_filed(world, item, kArea));
  EXPECT_EQ(world.tile_occupancy_count(kArea, 3, 4), 1u);
  EXPECT_FALSE(world.ecs.has<Designated>(item));
  EXPECT_TRUE(world.dirty.contains(item));
  ASSERT_EQ(views::serialize_entities_in_area(world, kArea).size(), 1u);

  // The item already has a Position here, so placing it has to undo the old area's listing and the
  // old cell's count as well as add the new ones. Otherwise the item would be listed in two areas,
  // and cell (3,4) would stay occupied by nothing.
  place_item_at(world, item, "b", 1, 1);  // moved on: nothing is left behind
  EXPECT_FALSE(is_filed(world, item, kArea));
  EXPECT_EQ(world.tile_occupancy_count(kArea, 3, 4), 0u);
  EXPECT_TRUE(is_filed(world, item, "b"));
  EXPECT_EQ(world.tile_occupancy_count("b", 1, 1), 1u);
}

TEST(ItemStackTest, PlacingAnItemThatNoLongerExistsChangesNothing) {
  TestWorld world;
  const Entity item = carried_stack(world, stack_of(1)).first;
  // Leaves the test with a handle to an entity that is gone. Placing through it must not file the
  // dead entity, count it on the cell or mark it dirty.
  world.remove_entity_now(item);
  world.dirty.clear();
  place_item_at(world, item, kArea, 3, 4);
  EXPECT_FALSE(world.tile_occupied(kArea, 3, 4));
  EXPECT_TRUE(world.entities_in_area(kArea).empty());
  EXPECT_TRUE(world.dirty.empty());
}

TEST(ItemStackTest, ATileAcceptsADropWhenEmptyOrWhenAStackThereTakesTheWholeCount) {
  TestWorld world;
  ground_stack(world, 1, 1, stack_of(8));
  ground_stack(world, 2, 1, stack_of(1, std::nullopt, "Apple"));
  const EntityType berry("Berry");
  // An empty cell accepts the drop without comparing the count with the maximum: 50 units pass
  // although a stack holds 10.
  EXPECT_TRUE(tile_accepts_item_for_drop(world, kArea, 0, 0, berry, 50, 10, std::nullopt));
  // The count must fit as a whole. On 8 of 10 there is room for 2, while 3 are refused, although
  // absorbing would take part of them.
  EXPECT_TRUE(tile_accepts_item_for_drop(world, kArea, 1, 1, berry, 2, 10, std::nullopt));
  EXPECT_FALSE(tile_accepts_item_for_drop(world, kArea, 1, 1, berry, 3, 10, std::nullopt));
  // A drop with a spoil tick does not match the lasting stack there, and an occupied cell without
  // a match refuses it.
  EXPECT_FALSE(tile_accepts_item_for_drop(world, kArea, 1, 1, berry, 1, 10, 500));
  EXPECT_FALSE(tile_accepts_item_for_drop(world, kArea, 2, 1, berry, 1, 10, std::nullopt));
  // In 32 bits 8 + UINT32_MAX wraps to 7, which would pass as fitting under 10. The check has to
  // compare without that overflow.
  EXPECT_FALSE(tile_accepts_item_for_drop(world, kArea, 1, 1, berry, UINT32_MAX, 10, std::nullopt));
}

// ---- Putting a carried item down ------------------------------------------------------------------------

TEST(ItemStackTest, AHauledItemFillsTheDropCellThenLandsOnTheFirstFreeNeighbour) {
  TestWorld world;
  const Entity carrier = world.store_entity(Position{5, 5, std::string(kArea)}, Pawn{});
  const Entity ground = ground_stack(world, 5, 5, stack_of(7));
  const Entity item = carried_stack(world, stack_of(5)).first;
  world.dirty.clear();
  // The stack on the drop cell takes 3 of the 5 units, 7 + 3 = 10, and the remaining 2 need a free
  // cell of their own.
  resolve_hauled_item_placement(world, carrier, item, kArea, 5, 5);
  EXPECT_EQ(count_of(world, ground), 10u);
  EXPECT_EQ(count_of(world, item), 2u);
  EXPECT_EQ(*world.ecs.get<Position>(item), (Position{5, 4, "a"}));  // north is tried first
  EXPECT_TRUE(is_filed(world, item, kArea));
  EXPECT_EQ(world.tile_occupancy_count(kArea, 5, 4), 1u);
  EXPECT_TRUE(world.dirty.contains(item));
  EXPECT_TRUE(world.dirty.contains(ground));
}

TEST(ItemStackTest, APutDownItemIsMergedIntoNeighbouringStacksInNeighbourOrder) {
  TestWorld world;
  // Stacks with room on the west (spawned first) and on the south: south comes first in the order.
  const Entity west = ground_stack(world, 4, 5, stack_of(9));
  const Entity south = ground_stack(world, 5, 6, stack_of(9));
  const Entity item = carried_stack(world, stack_of(1)).first;
  // The drop cell itself is empty, yet the unit joins a neighbouring stack. Merging is tried over
  // the drop cell and its neighbours before the item is laid down anywhere.
  resolve_spilled_item_at(world, item, kArea, 5, 5);
  EXPECT_EQ(count_of(world, south), 10u);
  EXPECT_EQ(count_of(world, west), 9u);
  EXPECT_TRUE(is_queued(world, item));
}

TEST(ItemStackTest, APartlyAbsorbedItemCarriesItsRestToTheNextCells) {
  TestWorld world;
  const Entity here = ground_stack(world, 5, 5, stack_of(9));
  const Entity north = ground_stack(world, 5, 4, stack_of(9));
  const Entity south_east = ground_stack(world, 6, 6, stack_of(8));
  const Entity item = carried_stack(world, stack_of(4)).first;
  // The 4 units are used up along the way: 1 fills the drop cell's stack, 1 the north one and the
  // last 2 the one in the south-east. The item is queued once, when nothing is left of it, and
  // announced to the area of the drop.
  resolve_spilled_item_at(world, item, kArea, 5, 5);
  EXPECT_EQ(count_of(world, here), 10u);
  EXPECT_EQ(count_of(world, north), 10u);
  EXPECT_EQ(count_of(world, south_east), 10u);
  EXPECT_TRUE(is_queued(world, item));
  ASSERT_EQ(world.destroy_list().size(), 1u);
  EXPECT_EQ(world.destroy_list()[0].area, "a");
}

TEST(ItemStackTest, AnItemWithNowhereToGoAroundTheDropCellLandsOnTheNearestOpenCellFartherOut) {
  TestWorld world;
  // The drop cell and its neighbours: blocked, water, or holding a full stack of the same kind.
  world.cartographer.set_blocking(kArea, 5, 4, true);
  world.cartographer.set_tile(kArea, 5, 6, TileKind::Water);
  // Full stacks offer no room and occupy their cells, so together with the wall to the north and
  // the water to the south all nine cells are ruled out, both for merging and for laying the item
  // down.
  const std::vector<I32Pair> full = {{5, 5}, {4, 5}, {6, 5}, {4, 4}, {6, 4}, {4, 6}, {6, 6}};
  for (const auto& [x, y] : full) ground_stack(world, x, y, stack_of(10));
  const Entity item = carried_stack(world, stack_of(3)).first;
  resolve_spilled_item_at(world, item, kArea, 5, 5);
  // The first free cell of the next ring out, row by row.
  EXPECT_EQ(*world.ecs.get<Position>(item), (Position{3, 3, "a"}));
  EXPECT_EQ(world.tile_occupancy_count(kArea, 5, 5), 1u);
  EXPECT_EQ(count_of(world, item), 3u);
}

TEST(ItemStackTest, NothingIsPutDownOnOrMergedIntoABlockedCell) {
  // A stack with room lies on the blocked drop cell (as an old save can hold): it takes no more,
  // and neither a put-down item nor made units land on that cell.
  struct Case {
    // The name labels failures, and the list holds the cells blocked in addition to the drop cell.
    std::string name;
    std::vector<I32Pair> blocked;  // besides the drop cell (5, 5)
    Position expected;
  };
  std::vector<I32Pair> ring;
  for (std::int32_t y = 4; y <= 6; ++y) {
    for (std::int32_t x = 4; x <= 6; ++x) {
      if (x != 5 || y != 5) ring.emplace_back(x, y);
    }
  }
  // With every neighbour blocked too, no walk from the drop cell reaches any cell: the item stays
  // where it is, beside the stack there.
  const std::vector<Case> cases = {
      {"the first open neighbour, north", {}, {5, 4, "a"}},
      {"every neighbour blocked too: it stays on the drop cell", ring, {5, 5, "a"}},
  };
  // A carried item and freshly made units take different entry points but must obey the same rule,
  // so each case runs through both.
  for (const bool made : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = c.name + (made ? " (made units)" : " (put down)");
      TestWorld world;
      const Entity there = ground_stack(world, 5, 5, stack_of(2));
      // Blocked after the stack is spawned, which gives a cell that is closed yet already holds
      // berries with room for 8.
      world.cartographer.set_blocking(kArea, 5, 5, true);
      for (const auto& [x, y] : c.blocked) world.cartographer.set_blocking(kArea, x, y, true);
      std::optional<Entity> item;
      if (made) {
        // Made units have no entity yet to read a maximum from, so the registry has to describe
        // the kind, here with stacks of up to 10.
        world.registry.entities.insert_or_assign("Berry", registry::EntityDef{});
        world.registry.entities.at("Berry").id = "Berry";
        world.registry.entities.at("Berry").item_stack = registry::ItemStackDef{10};
        put_down_made_items(world, "Berry", 3, kArea, 5, 5);
      } else {
        item = carried_stack(world, stack_of(3)).first;
        // An empty entity stands for the carrier; the placement has to work without one.
        resolve_hauled_item_placement(world, Entity{}, *item, kArea, 5, 5);
      }
      EXPECT_EQ(count_of(world, there), 2u) << name;
      const bool stayed = c.expected == Position{5, 5, "a"};
      EXPECT_EQ(world.tile_occupancy_count(kArea, 5, 5), stayed ? 2u : 1u) << name;
      const std::span<const Entity> landed =
          world.entities_at(kArea, c.expected.x, c.expected.y);
      ASSERT_EQ(landed.size(), stayed ? 2u : 1u) << name;
      // The list of a cell grows at its end, so the last entry is the newcomer even where the old
      // stack shares the cell. Its count of 3 shows that nothing was merged on the way.
      EXPECT_EQ(count_of(world, landed.back()), 3u) << name;
      if (item) {
        EXPECT_EQ(landed.back(), *item) << name;
      }
    }
  }
}

// Walls ('#') drawn on the test map, row by row from (0, 0).
void walls(GameWorld& world, const std::vector<std::string>& rows) {
  // The row index is y and the column index is x. Marks are only added: any other character leaves
  // its cell as it was, and rows or columns not drawn stay open.
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      if (rows[y][x] == '#') {
        world.cartographer.set_blocking(kArea, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), true);
      }
    }
  }
}

// Full stacks of another kind on the cells: walked over, but taking nothing.
void fill(GameWorld& world, const std::vector<I32Pair>& cells) {
  // Both the kind and the full count keep berries out, so these cells are occupied without being
  // walls, and paths can still cross them.
  for (const auto& [x, y] : cells) ground_stack(world, x, y, stack_of(10, std::nullopt, "Pebble"));
}

void berry_def(GameWorld& world) {
  // Needed before put_down_made_items is called for berries, with the same maximum of 10 that the
  // stack builders use by default. The id inside the definition equals the key it is filed under.
  registry::EntityDef def;
  def.id = "Berry";
  def.item_stack = registry::ItemStackDef{10};
  world.registry.entities.insert_or_assign("Berry", std::move(def));
}

TEST(ItemStackTest, APutDownNeverGoesIntoAPocketThatNoWalkFromTheDropCellReaches) {
  // The drop cell (5,5) and every cell around it are taken or walled. Two cells out, the first in
  // line, (3,3), is a pocket walled in on all sides, and so is the corner (6,4) beside the drop
  // cell, squeezed between two walls; a stack with room lies in that corner. The nearest cell a
  // walk reaches is (5,3), two cells out like the pocket.
  const std::vector<std::string> map = {"..........",
                                        "..........",
                                        "..###.....",
                                        "..#.#.##..",
                                        "..##.#.#..",
                                        "......##..",
                                        "..........",
                                        ".........."};
  // These six cells, the walls at (5,4) and (6,5) and the cornered stack at (6,4) account for the
  // drop cell and all eight neighbours. Nothing close by is left, so the search has to go farther
  // out.
  const std::vector<I32Pair> taken = {{5, 5}, {4, 4}, {4, 5}, {4, 6}, {5, 6}, {6, 6}};
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "made units" : "a carried item");
    TestWorld world;
    walls(world, map);
    fill(world, taken);
    const Entity cornered = ground_stack(world, 6, 4, stack_of(2));
    // Both pockets touch an open cell diagonally, but between two walls, and a walk may not
    // squeeze through there. These checks make sure that the map really cuts them off before the
    // result is judged.
    ASSERT_TRUE(world::path_ruled_out({5, 5}, {6, 4}, kArea, world.cartographer));
    ASSERT_TRUE(world::path_ruled_out({5, 5}, {3, 3}, kArea, world.cartographer));
    std::optional<I32Pair> went;
    if (made) {
      berry_def(world);
      went = put_down_made_items(world, "Berry", 3, kArea, 5, 5);
    } else {
      went = resolve_hauled_item_placement(world, Entity{}, carried_stack(world, stack_of(3)).first, kArea, 5, 5);
    }
    // In the ring two cells out, row by row, (3,3) is cut off and (4,3) is a wall, so (5,3) is
    // next. The walk to it leads a long way round, but the ring decides the order, not the length
    // of the walk.
    EXPECT_EQ(went, (I32Pair{5, 3}));
    EXPECT_EQ(count_of(world, cornered), 2u) << "no units merged into the cornered stack";
    EXPECT_FALSE(world.tile_occupied(kArea, 3, 3));
    ASSERT_EQ(world.entities_at(kArea, 5, 3).size(), 1u);
    EXPECT_EQ(count_of(world, world.entities_at(kArea, 5, 3).front()), 3u);
  }
}

TEST(ItemStackTest, APutDownAnswersTheCellItsLastUnitsWentTo) {
  struct Case {
    const char* name;
    std::vector<std::pair<I32Pair, std::uint32_t>> stacks;  // berries lying about, by cell
    I32Pair went;
  };
  // The answer follows the last units, not the first. With 9 on the drop cell and 8 to the south,
  // 1 unit goes in here and 2 go there, so the answer is (5,6). Without the southern stack the 2
  // left over are laid down at (5,4).
  const std::vector<Case> cases = {
      {"placed on the drop cell", {}, {5, 5}},
      {"merged on the drop cell", {{{5, 5}, 5}}, {5, 5}},
      {"merged over two cells", {{{5, 5}, 9}, {{5, 6}, 8}}, {5, 6}},
      {"the rest placed north", {{{5, 5}, 9}}, {5, 4}},
  };
  for (const Case& c : cases) {
    TestWorld world;
    for (const auto& [cell, count] : c.stacks) ground_stack(world, cell.first, cell.second, stack_of(count));
    const Entity item = carried_stack(world, stack_of(3)).first;
    EXPECT_EQ(resolve_spilled_item_at(world, item, kArea, 5, 5), c.went) << c.name;
  }
}

TEST(ItemStackTest, WhatABlockingProducerMakesGoesToTheSideWalksComeFrom) {
  // A 2 x 1 workshop on (3,3)-(4,3) blocks its cells; (2,3), west of it, is walled in on every other
  // side: a walk to the workshop never comes from there, though a step out of the workshop's cell
  // could lead into it.
  TestWorld world;
  walls(world, {"..........",
                "..........",
                ".###......",
                ".#.##.....",
                ".###......",
                ".........."});
  const Entity workshop = world.spawn_raw(Position{3, 3, std::string(kArea)}, Size{2, 1}).first;
  // Takes the two open cells above and below the workshop's east half. Around the drop cell (3,3)
  // the walled pocket at (2,3) is now the only free neighbour, so a search that merely looks next
  // to the drop cell would pick it.
  fill(world, {{4, 2}, {4, 4}});
  berry_def(world);
  // The workshop is passed along because a walk cannot start from its own blocked cell; its
  // footprint tells which side can be reached from outside.
  const std::optional<I32Pair> went = put_down_made_items(world, "Berry", 2, kArea, 3, 3, workshop);
  ASSERT_TRUE(went.has_value());
  EXPECT_NE(*went, (I32Pair{2, 3})) << "never into the pocket";
  EXPECT_FALSE(world.cartographer.is_blocking(kArea, went->first, went->second));
  // Tests the result from a far corner of the map: a walk from there must be able to reach the
  // made units.
  EXPECT_FALSE(world::path_ruled_out({8, 0}, *went, kArea, world.cartographer));
}

TEST(ItemStackTest, ItemsUnderCellsAStructureBlocksMoveBesideItAndKeepTheirOrders) {
  // A 2 x 2 structure on (3,3)-(4,4) blocks (3,3), (4,3) and (3,4); its cell (4,4) stays open. West
  // of it, (2,3) is walled in on every other side.
  TestWorld world;
  walls(world, {"........",
                "........",
                ".###....",
                ".#......",
                ".###....",
                "........",
                "........"});
  const Entity structure = world.spawn_raw(Position{3, 3, std::string(kArea)}, Size{2, 2}).first;
  // Blocks three of the four cells by hand after the structure has been spawned, so blocking and
  // footprint differ at (4,4).
  for (const auto& [x, y] : std::vector<I32Pair>{{3, 3}, {4, 3}, {3, 4}}) world.cartographer.set_blocking(kArea, x, y, true);
  const Entity under = ground_stack(world, 3, 3, stack_of(4));
  world.ecs.insert(under, Designated{DesignationKind::Haul, "ann"});
  const Entity pebble = ground_stack(world, 4, 3, stack_of(1, std::nullopt, "Pebble"));
  // Haulable is what marks an item as loose. Of the things on blocked cells, the two that have it
  // and do not block themselves are expected to move.
  world.ecs.insert(pebble, Haulable{});
  world.ecs.insert(under, Haulable{});
  const Entity open_cell = ground_stack(world, 4, 4, stack_of(1, std::nullopt, "Twig"));
  world.ecs.insert(open_cell, Haulable{});
  const Entity boulder = ground_stack(world, 3, 4, stack_of(1, std::nullopt, "Boulder"));
  // Blocking outweighs Haulable: the boulder is part of what closes the cell, so it stays although
  // it could be hauled.
  world.ecs.insert(boulder, Blocking{});
  world.ecs.insert(boulder, Haulable{});
  const Entity fixture = ground_stack(world, 3, 4, stack_of(1, std::nullopt, "Flowers"));  // carried by nobody

  move_items_off_blocked_footprint(world, structure);
  // The exact cells are left open. What counts is that each item lies on an unblocked cell that a
  // walk from the far corner can reach, and that the area still lists it.
  for (const Entity moved : {under, pebble}) {
    const Position at = *world.ecs.get<Position>(moved);
    EXPECT_FALSE(world.cartographer.is_blocking(kArea, at.x, at.y)) << at.x << "," << at.y;
    EXPECT_NE((I32Pair{at.x, at.y}), (I32Pair{2, 3})) << "never into the pocket";
    EXPECT_FALSE(world::path_ruled_out({7, 6}, {at.x, at.y}, kArea, world.cartographer));
    EXPECT_TRUE(is_filed(world, moved, kArea));
  }
  EXPECT_EQ(count_of(world, under), 4u);
  // Placing an item normally clears its Designated, so the move has to preserve it; otherwise the
  // haul order would be lost just because a structure went up.
  ASSERT_TRUE(world.ecs.has<Designated>(under)) << "the order to haul it stays";
  EXPECT_EQ(world.ecs.get<Designated>(under)->kind, DesignationKind::Haul);
  EXPECT_EQ(*world.ecs.get<Position>(open_cell), (Position{4, 4, "a"})) << "an open cell of the footprint keeps its item";
  EXPECT_EQ(*world.ecs.get<Position>(boulder), (Position{3, 4, "a"})) << "what blocks is no loose item";
  EXPECT_EQ(*world.ecs.get<Position>(fixture), (Position{3, 4, "a"})) << "nor what nobody carries";
  // The structure is counted on the cell of its Position alone, not over its whole Size. That is
  // why (4,3) drops to 0 once the pebble has gone, although the structure covers it.
  EXPECT_EQ(world.tile_occupancy_count(kArea, 3, 3), 1u) << "only the structure";
  EXPECT_EQ(world.tile_occupancy_count(kArea, 4, 3), 0u);
}

TEST(ItemStackTest, AnItemWithoutEntityTypeIsPlacedOnTheDropCellWithoutMerging) {
  TestWorld world;
  ground_stack(world, 5, 5, stack_of(1));
  const Entity odd = world.create_entity(ItemStack{1, 10}).first;
  // Without an EntityType there is no kind to compare, so merging is skipped, and the item shares
  // the drop cell with the stack there instead of looking for a free one.
  resolve_spilled_item_at(world, odd, kArea, 5, 5);
  EXPECT_EQ(*world.ecs.get<Position>(odd), (Position{5, 5, "a"}));
  EXPECT_TRUE(is_filed(world, odd, kArea));
}

TEST(ItemStackTest, AnAbsorbedHauledItemIsAnnouncedToTheCarriersArea) {
  struct Case {
    std::optional<Position> carrier_at;
    const char* announced_to;
  };
  // The destruction is announced where the carrier is, which need not be the area of the drop. A
  // carrier without a Position names no area, so the area of the drop cell is used instead.
  const Case cases[] = {
      {Position{0, 0, "b"}, "b"},
      {std::nullopt, "a"},
  };
  for (const Case& c : cases) {
    TestWorld world;
    const Entity carrier = world.store_entity(Pawn{});
    if (c.carrier_at) world.set_position(carrier, *c.carrier_at);
    ground_stack(world, 5, 5, stack_of(1));
    const Entity item = carried_stack(world, stack_of(1)).first;
    resolve_hauled_item_placement(world, carrier, item, kArea, 5, 5);
    ASSERT_EQ(world.destroy_list().size(), 1u);
    EXPECT_EQ(world.destroy_list()[0].area, c.announced_to);
  }
}

// ---- Splitting and lifting ------------------------------------------------------------------------------

TEST(ItemStackTest, SplittingCopiesTheKindIntoANewUnplacedStack) {
  TestWorld world;
  const Entity source = ground_stack(world, 5, 5, stack_of(10, 900));
  world.ecs.insert(source, Name{"Berries", "Berries", ""});
  world.ecs.insert(source, Haulable{});
  world.ecs.insert(source, Edible{2.5});
  world.dirty.clear();
  // The answer is the id of the new stack, ready for an Inventory; the test has to look the entity
  // up again.
  const std::optional<std::string> id = split_carried_stack_from_ground(world, source, 3);
  ASSERT_TRUE(id.has_value());
  const Entity part = *world.entity_by_id(*id);
  // Units are moved, not copied: 10 - 3 = 7 stay behind, and the part keeps the maximum of 10 and
  // the spoil tick of 900.
  EXPECT_EQ(count_of(world, source), 7u);
  EXPECT_EQ(*world.ecs.get<ItemStack>(part), (ItemStack{3, 10}));
  EXPECT_EQ(*world.ecs.get<EntityType>(part), EntityType("Berry"));
  EXPECT_EQ(*world.ecs.get<Render>(part), (Render{1, 2, 1, 1, 3}));
  EXPECT_EQ(*world.ecs.get<Name>(part), (Name{"Berries", "Berries", ""}));
  EXPECT_TRUE(world.ecs.has<Haulable>(part));
  EXPECT_EQ(*world.ecs.get<Edible>(part), Edible{2.5});
  EXPECT_EQ(*world.ecs.get<Perishable>(part), Perishable{900});
  EXPECT_FALSE(world.ecs.has<Position>(part));
  EXPECT_TRUE(testing_support::listed(world.entities_in_area(kArea), source));
  EXPECT_FALSE(testing_support::listed(world.entities_in_area(kArea), part));
  // The part has no Position, so it must not add to the cell's count or to the area's list.
  EXPECT_EQ(world.tile_occupancy_count(kArea, 5, 5), 1u);
  EXPECT_TRUE(world.dirty.contains(source));
  EXPECT_TRUE(world.dirty.contains(part));
}

TEST(ItemStackTest, ASplitPartWithoutNameIsNamedAfterItsKind) {
  TestWorld world;
  const Entity source = ground_stack(world, 5, 5, stack_of(4));
  const Entity part = *world.entity_by_id(*split_carried_stack_from_ground(world, source, 1));
  EXPECT_EQ(*world.ecs.get<Name>(part), (Name{"Berry", "Berry", ""}));
  // Components the source lacks are not made up for the part; the name is the exception and falls
  // back to the kind.
  EXPECT_FALSE(world.ecs.has<Haulable>(part));
  EXPECT_FALSE(world.ecs.has<Perishable>(part));
}

TEST(ItemStackTest, NoSplitWhenTheWholeStackIsTakenOrThePartCannotBeMade) {
  TestWorld world;
  const Entity ten = ground_stack(world, 5, 5, stack_of(10));
  const Entity bare = world.spawn_raw(Position{1, 1, std::string(kArea)}, EntityType("Log")).first;
  const Entity no_render = world.spawn_raw(Position{2, 2, std::string(kArea)}, EntityType("Log"), ItemStack{5, 10}).first;
  // Remembers how many ids are registered, so that a refused split which left a half-made entity
  // behind would be noticed.
  const std::size_t ids_before = world.ids().size();
  // Taking all 10, or more, means that the stack itself can be lifted, so no second entity is
  // needed.
  EXPECT_EQ(split_carried_stack_from_ground(world, ten, 10), std::nullopt);
  EXPECT_EQ(split_carried_stack_from_ground(world, ten, 11), std::nullopt);
  EXPECT_EQ(split_carried_stack_from_ground(world, bare, 0), std::nullopt);
  // The missing Render has to be noticed before units are taken, or 2 of the 5 would be lost
  // without a part to hold them.
  EXPECT_EQ(split_carried_stack_from_ground(world, no_render, 2), std::nullopt);
  EXPECT_EQ(count_of(world, ten), 10u);
  EXPECT_EQ(count_of(world, no_render), 5u);
  EXPECT_EQ(world.ids().size(), ids_before);
}

TEST(ItemStackTest, LiftingAnItemTakesItOutOfItsCellItsAreaAndItsAreasView) {
  TestWorld world;
  auto [item, id] = world.spawn_raw(Position{5, 5, std::string(kArea)}, EntityType("Log"), ItemStack{1, 1});
  lift_item_from_ground(world, item);
  EXPECT_FALSE(world.ecs.has<Position>(item));
  EXPECT_FALSE(world.tile_occupied(kArea, 5, 5));
  EXPECT_FALSE(is_filed(world, item, kArea));
  // The departure records the id and the area, because after lifting the item no longer has a
  // Position that could tell which area's view must drop it.
  ASSERT_EQ(world.area_departures().size(), 1u);
  EXPECT_EQ(world.area_departures()[0].id, id);
  EXPECT_EQ(world.area_departures()[0].area, "a");
  // A missing Position is the sign that the item is already lifted; a second departure would
  // announce the same removal twice.
  lift_item_from_ground(world, item);  // already in hand: nothing more
  EXPECT_EQ(world.area_departures().size(), 1u);
}

// ---- What a pawn carries -----------------------------------------------------------------------------

TEST(ItemStackTest, TheCarriedItemIsTheLastOfTheInventory) {
  TestWorld world;
  auto [first, first_id] = carried_stack(world, stack_of(2, std::nullopt, "Log"));
  auto [last, last_id] = carried_stack(world, stack_of(3));
  const Entity pawn = world.store_entity(Inventory{{first_id, last_id}, 5});
  const Entity empty_handed = world.store_entity(Inventory{{}, 5});
  // An id that belongs to no entity gives no carried item, just as an empty inventory does.
  const Entity stale = world.store_entity(Inventory{{"gone"}, 5});
  // This item exists but has no EntityType, so there is no kind to show and the preview stays
  // empty.
  const Entity untyped_holder = world.store_entity(Inventory{{world.create_entity(ItemStack{1, 1}).second}, 5});
  EXPECT_EQ(pawn_carried_item_entity(world, pawn), last);
  EXPECT_EQ(pawn_carried_stack_preview(world, pawn), (CarriedStackPreview{EntityType("Berry"), 3, 10}));
  for (const Entity holder : {empty_handed, stale}) {
    EXPECT_EQ(pawn_carried_item_entity(world, holder), std::nullopt);
    EXPECT_EQ(pawn_carried_stack_preview(world, holder), std::nullopt);
  }
  EXPECT_EQ(pawn_carried_stack_preview(world, untyped_holder), std::nullopt);
  EXPECT_EQ(pawn_carried_item_entity(world, world.store_entity(Pawn{})), std::nullopt);
}

// ---- A dead pawn's inventory ---------------------------------------------------------------------------------

TEST(ItemStackTest, ADeadPawnsItemsFallOnFreeCellsAroundItAndAreShown) {
  world::Events table;
  // Binds the handler to the Inventory component, so emitting a death on a pawn that has one runs
  // the spill.
  table.on(world::Event::death, "Inventory", spill_inventory_on_death);
  TestWorld world(std::move(table));
  std::vector<std::string> ids;
  std::vector<Entity> items;
  for (const char* type : {"Log", "Stone", "Berry"}) {
    auto [e, id] = carried_stack(world, stack_of(2, std::nullopt, type));
    items.push_back(e);
    ids.push_back(id);
  }
  std::vector<std::string> inventory = ids;
  // An unknown id between the first two items must be skipped without a log line and without using
  // up a cell; otherwise the stone would not land at (5,4).
  inventory.insert(inventory.begin() + 1, "0000000000-not-known");
  const Entity pawn = world.spawn_raw(Position{5, 5, std::string(kArea)}, Pawn{}, Inventory{inventory, 5}).first;
  world.dirty.clear();

  ::testing::internal::CaptureStderr();
  world::DeathData death;
  world.emit(pawn, world::Event::death, death);
  const std::string log = ::testing::internal::GetCapturedStderr();

  // One line for each spilled item, in inventory order, showing the first 8 characters of its id.
  EXPECT_EQ(log, "[death] Spilled inventory item " + ids[0].substr(0, 8) + "\n" + "[death] Spilled inventory item " +
                     ids[1].substr(0, 8) + "\n" + "[death] Spilled inventory item " + ids[2].substr(0, 8) + "\n");
  // The three kinds differ, so nothing merges, and each item takes the next free cell: the pawn's
  // own, then north, then south.
  const Position expected[] = {{5, 5, "a"}, {5, 4, "a"}, {5, 6, "a"}};  // the pawn's own cell is not counted
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(*world.ecs.get<Position>(items[i]), expected[i]);
    EXPECT_TRUE(is_filed(world, items[i], kArea));
    EXPECT_EQ(world.tile_occupancy_count(kArea, expected[i].x, expected[i].y), 1u);
    EXPECT_TRUE(world.dirty.contains(items[i]));
  }
  // Spilling leaves the dead pawn's inventory list as it was, unknown id included.
  EXPECT_EQ(world.ecs.get<Inventory>(pawn)->items, inventory);
  // The three items and the pawn itself.
  EXPECT_EQ(views::serialize_entities_in_area(world, kArea).size(), 4u);
}

TEST(ItemStackTest, NothingSpillsWithoutPositionOrInventoryOrForAPawnAlreadyDying) {
  TestWorld world;
  auto [item, id] = carried_stack(world, stack_of(1));
  const Entity floating = world.store_entity(Pawn{}, Inventory{{id}, 5});
  const Entity empty = world.store_entity(Position{5, 5, std::string(kArea)}, Pawn{});
  auto [dying, dying_id] = world.spawn_raw(Position{5, 5, std::string(kArea)}, Pawn{}, Inventory{{id}, 5});
  // A pawn that is already queued must not spill, although it has both a Position and an
  // Inventory.
  world.destroy_entity(dying);
  world::DeathData death;
  world::Payload payload(death);
  ::testing::internal::CaptureStderr();
  // Calls the handler directly instead of emitting, so that each guard is reached: the first pawn
  // has no Position, the second no Inventory, and the third is already queued.
  for (const Entity dead : {floating, empty, dying}) spill_inventory_on_death(world, dead, payload);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(world.ecs.has<Position>(item));
}

}  // namespace item_stack_test
}  // namespace ormela::items
