/*
 * Builds small worlds, turns their entities into client views and compares these with expected
 * structs or with MessagePack bytes spelled out by hand. There are two ways to the bytes:
 * serialize_entity fills a SerializedEntity that write then encodes, and write_entity_view encodes
 * from the components without that struct. Both must agree byte for byte. A view is an array of 46
 * fields known only by their position, so a field added, dropped or moved changes the byte counts
 * and the runs of nils throughout these tests.
 */
#include "views/serialize.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "work_kinds.hpp"
#include "world/faction_member.hpp"
#include "world/game_world.hpp"

namespace ormela::views {
namespace serialize_test {

using Bytes = std::vector<std::uint8_t>;

// An empty registry is enough where components are stored directly; only a spawn by definition
// name needs one with entries. The registry is taken by value so that a caller can move its own
// in.
GameWorld make_world(registry::Registry registry = registry::Registry{}) {
  return GameWorld(std::move(registry), world::Events{});
}

// Goes through the built struct, the counterpart of written. The hand-spelled bytes are compared
// with this path, and written is then held to the same result.
Bytes encode(const SerializedEntity& view) {
  MsgpackWriter w;
  write(w, view);
  return w.take();
}

// The view written straight from the components.
Bytes written(const GameWorld& world, Entity entity) {
  MsgpackWriter w;
  write_entity_view(w, world, entity);
  return w.take();
}

// Appends raw bytes, then a short string (fixstr or str8) when one is given.
void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
// The short form keeps the length in the low five bits of its first byte, so it ends at 31: "Ada"
// gives 0xa3 and three letters. From 32 on, 0xd9 is followed by a length byte, which the cast
// limits to 255; longer text must not be passed.
void put_str(Bytes& out, std::string_view s) {
  if (s.size() < 32) {
    out.push_back(static_cast<std::uint8_t>(0xa0 | s.size()));
  } else {
    out.push_back(0xd9);
    out.push_back(static_cast<std::uint8_t>(s.size()));
  }
  out.insert(out.end(), s.begin(), s.end());
}
// One 0xc0 stands for one absent field, so n is the number of fields skipped. It must not be
// negative, since the cast would turn it into a huge size.
void put_nils(Bytes& out, int n) { out.insert(out.end(), static_cast<std::size_t>(n), 0xc0); }

// ---- Fields of the view ---------------------------------------------------------------------------

TEST(SerializeTest, AnEntityWithNothingGivesTheEmptyView) {
  GameWorld world = make_world();
  const Entity bare = world.store_entity();
  const SerializedEntity view = serialize_entity(world, bare);
  EXPECT_EQ(view, SerializedEntity{});
  // 0xdc opens an array with a two-byte length, needed above 15 elements, and 0x002e is 46. The
  // empty id is 0xa0, not nil, and the slot list in field 19 is an empty array, not nil. That
  // makes 1 + 17 + 1 + 27 = 46 fields, and 49 bytes with the three of the header.
  Bytes expected{0xdc, 0x00, 0x2e, 0xa0};
  put_nils(expected, 17);
  put(expected, {0x90});
  put_nils(expected, 27);
  EXPECT_EQ(encode(view), expected);
  EXPECT_EQ(expected.size(), 49u);

  // A handle that outlives its entity is accepted too and gives the same view as an entity without
  // components.
  world.remove_entity_now(bare);
  EXPECT_EQ(serialize_entity(world, bare), SerializedEntity{});
}

TEST(SerializeTest, AnIdAPositionAndTheBlockingMarkerEncodeByPosition) {
  GameWorld world = make_world();
  const Entity e = world.store_entity(Position{1, 2, "a"}, Blocking{});
  world.register_id(e, "e1");
  // After the header come "e1" as 0xa2 0x65 0x31 and the position as an array of three: 1, 2 and
  // "a". Four nils cover fields 3 to 6, so that the marker's true, 0xc3, lands on field 7; eleven
  // more reach field 18, and the slot list is field 19 again.
  Bytes expected{0xdc, 0x00, 0x2e, 0xa2, 0x65, 0x31, 0x93, 0x01, 0x02, 0xa1, 0x61};
  put_nils(expected, 4);
  put(expected, {0xc3});
  put_nils(expected, 11);
  put(expected, {0x90});
  put_nils(expected, 27);
  EXPECT_EQ(encode(serialize_entity(world, e)), expected);
}

TEST(SerializeTest, EveryShownComponentIsCopiedIntoItsField) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_bob", 4, 4);
  // The spaces around the name are there to be trimmed: the label expected below is "Go to Bob's
  // Isle", with single spaces and none at the end.
  world.cartographer.set_display_name("map_bob", "  Bob's Isle ");
  WorkPreferences prefs;
  prefs.preferences.insert_or_assign("Chop", 1);
  Skills skills;
  skills.xp.insert_or_assign("Mining", 40);
  WorkshopState workshop_state{{"plank"}, 1.5, 6.0, {}};
  workshop_state.craft_inputs_delivered.insert_or_assign(EntityType("Log"), 2);

  // The expected view is filled first and most components are then copied out of it into the
  // world, so a value is written down once and the two sides cannot drift apart. A new shown
  // component needs a line here and one where the entity is made.
  SerializedEntity expected;
  expected.position = Position{3, 4, "map_ann"};
  // Five different numbers, so that two members swapped on the way would show.
  expected.render = Render{1, 2, 3, 4, 5};
  expected.name = Name{"Ada Stone", "Ada", "Stone"};
  expected.tile = Tile{TileKind::Sand};
  expected.pawn = Pawn{0.25, "walking"};
  // Marker components carry no data and appear in the view as a plain true; Haulable and Hostile
  // are treated the same way.
  expected.blocking = true;
  expected.owner_id = "ann";
  // This differs from the component on purpose: the entity gets "stale label", and the view must
  // replace it with one made from the target map's display name.
  expected.teleporter = Teleporter{"map_bob", 7, 8, "Go to Bob's Isle"};
  expected.hunger = Hunger{1.0, 100.0};
  expected.tiredness = Tiredness{2.0, 100.0};
  expected.mood = Mood{55.0};
  expected.edible = Edible{3.5};
  expected.perishable = Perishable{9000};
  expected.leisure_item = LeisureItem{0.75};
  expected.sleepable = Sleepable{1.25};
  expected.sleeping = Sleeping{};
  expected.inventory = Inventory{{}, 5};
  expected.item_stack = ItemStack{2, 9};
  expected.entity_type = EntityType("Thing");
  expected.harvestable = Harvestable{true, 11};
  expected.choppable = Choppable{12};
  expected.mineable = Mineable{13};
  expected.haulable = true;
  expected.designated = Designated{DesignationKind::Mine, "ann"};
  expected.zone = Zone{ZoneType::Stockpile, 3, 2, true};
  expected.size = Size{2, 3};
  expected.buildable = Buildable{{{EntityType("Log"), 2}}, 40.0, true, I32Pair{1, 2}, U32Pair{8, 10}, I32Pair{0, 1}, true};
  expected.under_construction = UnderConstruction{4.0, {{EntityType("Stone"), 1}}};
  expected.plantable = Plantable{{{EntityType("Seed"), 1}}, 5.0};
  expected.being_planted = BeingPlanted{1.0, {{EntityType("Seed"), 1}}};
  expected.interior_layout = InteriorLayout{{{true, false}, {false, true}}, 1, 0};
  expected.workshop = Workshop{"Workbench", 2, 3};
  expected.growable = Growable{1.0, 30.0, 1, 3};
  expected.growth_sprites = GrowthSprites{{{1, 1}, {2, 1}}};
  expected.work_preferences = prefs;
  expected.skills = skills;
  expected.move_path = MovePath::from_single_area("map_ann", {{3, 5}, {3, 6}});
  expected.workshop_state = workshop_state;
  expected.vitality = Vitality{80.0, 100.0};
  expected.combat_disposition = CombatDisposition::Timid;
  expected.hostile = true;
  expected.suspended_work_order = SuspendedWorkOrder{77, "Missing Log"};
  expected.portal_link = PortalLink{true};
  expected.pending_portal_offers = PendingPortalOffers{{{"p1", "bob"}}, PortalOfferRef{"p2", "carl"}};

  auto [e, id] = world.create_entity(*expected.position, *expected.render, *expected.name, *expected.tile,
                                     *expected.pawn, Blocking{}, Owner{"ann"},
                                     Teleporter{"map_bob", 7, 8, "stale label"}, *expected.hunger,
                                     *expected.tiredness, *expected.mood, *expected.edible, *expected.perishable,
                                     *expected.leisure_item, *expected.sleepable, Sleeping{}, *expected.inventory,
                                     *expected.item_stack, *expected.entity_type, *expected.harvestable,
                                     *expected.choppable, *expected.mineable, Haulable{}, *expected.designated,
                                     *expected.zone, *expected.size, *expected.buildable);
  {
    world::EntityStore& ecs = world.ecs;
    // These join the entity after its creation and must be in place before the view is taken, as
    // the view shows the components held at that moment.
    ecs.insert(e, *expected.under_construction);
    ecs.insert(e, *expected.plantable);
    ecs.insert(e, *expected.being_planted);
    ecs.insert(e, *expected.interior_layout);
    ecs.insert(e, *expected.workshop);
    ecs.insert(e, *expected.growable);
    ecs.insert(e, *expected.growth_sprites);
    ecs.insert(e, *expected.work_preferences);
    ecs.insert(e, *expected.skills);
    ecs.insert(e, *expected.move_path);
    ecs.insert(e, *expected.workshop_state);
    ecs.insert(e, *expected.vitality);
    ecs.insert(e, *expected.combat_disposition);
    ecs.insert(e, Hostile{});
    ecs.insert(e, *expected.suspended_work_order);
    ecs.insert(e, *expected.portal_link);
    ecs.insert(e, *expected.pending_portal_offers);
    // Never shown to clients.
    ecs.insert(e, Eyes{10});
    // None of these has a counterpart in the expected view, so the comparisons below also hold if
    // they are ignored and fail if one of them changes a field.
    ecs.insert(e, Reserved{"someone"});
    ecs.insert(e, MovementCost{4});
    ecs.insert(e, Faction{"f", "F"});
  }
  // The id is made by create_entity, so it can be filled in only now, before the comparison.
  expected.id = id;

  EXPECT_EQ(serialize_entity(world, e), expected);
  // With nearly every field filled, this compares the two encoders where they have the most to
  // write.
  EXPECT_EQ(written(world, e), encode(expected));
  EXPECT_EQ(world.ecs.get<Teleporter>(e)->label, "stale label");  // the stored label is left alone
}

TEST(SerializeTest, AnUnlinkedTeleporterShowsItsStoredLabel) {
  GameWorld world = make_world();
  const Entity portal = world.store_entity(Position{0, 0, "a"}, Teleporter{"", 0, 0, "Player Portal"});
  // No map named map_zed is created here, so there is no display name to use. The label then comes
  // from the id without its "map_" prefix, and the stored "x" is still passed over. Only an empty
  // target, as on the portal above, keeps the stored text.
  const Entity to_unknown = world.store_entity(Teleporter{"map_zed", 1, 1, "x"});
  EXPECT_EQ(serialize_entity(world, portal).teleporter->label, "Player Portal");
  EXPECT_EQ(serialize_entity(world, to_unknown).teleporter->label, "Go to zed");
}

// ---- Inventory slots ---------------------------------------------------------------------------------

TEST(SerializeTest, InventorySlotsDescribeEachListedItemWhetherItExistsOrNot) {
  GameWorld world = make_world();
  const Entity berries = world.store_entity(EntityType("Berry"), ItemStack{3, 10}, Perishable{5000});
  const Entity log = world.store_entity(EntityType("Log"));
  const Entity odd = world.store_entity(ItemStack{2, 4});
  world.register_id(berries, "b1");
  world.register_id(log, "l1");
  world.register_id(odd, "o1");
  // The list holds an id that was not registered and one that appears twice; neither may be
  // dropped or merged, because a slot belongs to a place in the list.
  const Entity pawn = world.store_entity(Inventory{{"b1", "l1", "o1", "gone", "b1"}, 5});
  // Each missing component has its own fallback. The log has no ItemStack and counts as 1 of 1,
  // the odd item has no EntityType and is "Unknown" but keeps its 2 of 4, and the id without an
  // entity is "Unknown" with 0 of 0. The last value is taken from Perishable, and stays empty
  // without one.
  const std::vector<InventorySlotSnapshot> expected = {
      {"b1", EntityType("Berry"), 3, 10, 5000},
      {"l1", EntityType("Log"), 1, 1, std::nullopt},
      {"o1", EntityType("Unknown"), 2, 4, std::nullopt},
      {"gone", EntityType("Unknown"), 0, 0, std::nullopt},
      {"b1", EntityType("Berry"), 3, 10, 5000},
  };
  const SerializedEntity view = serialize_entity(world, pawn);
  EXPECT_EQ(view.inventory_slots, expected);
  // The list itself goes out unchanged next to the slots, with the missing id and the repeated
  // one.
  EXPECT_EQ(view.inventory, (Inventory{{"b1", "l1", "o1", "gone", "b1"}, 5}));
  EXPECT_FALSE(view.item_stack.has_value());  // the one-of-one rule holds only inside slots
}

TEST(SerializeTest, AnInventoryWithOneStackEncodesItsListAndItsSlot) {
  GameWorld world = make_world();
  const Entity log = world.store_entity(EntityType("Log"), ItemStack{3, 10});
  world.register_id(log, "i1");
  const Entity pawn = world.store_entity(Inventory{{"i1"}, 5});
  Bytes expected{0xdc, 0x00, 0x2e, 0xa0};
  // Field 1 is the empty id, so sixteen nils fill fields 2 to 17 and the inventory comes next as
  // field 18.
  put_nils(expected, 16);
  // The inventory is an array of two: the list holding "i1", then 5.
  put(expected, {0x92, 0x91, 0xa2, 0x69, 0x31, 0x05});
  // Field 19 holds one slot, itself an array of five: "i1", "Log", 3, 10 and nil, as the log has
  // no Perishable. The nils that follow fill fields 20 to 46.
  put(expected, {0x91, 0x95, 0xa2, 0x69, 0x31, 0xa3, 0x4c, 0x6f, 0x67, 0x03, 0x0a, 0xc0});
  put_nils(expected, 27);
  EXPECT_EQ(encode(serialize_entity(world, pawn)), expected);
}

TEST(SerializeTest, AnEmptyInventoryIsShownWithNoSlots) {
  GameWorld world = make_world();
  const Entity pawn = world.store_entity(Inventory{{}, 5});
  const SerializedEntity view = serialize_entity(world, pawn);
  // An inventory with an empty list is still present, unlike the absent one of an entity without
  // the component; only the slot list looks the same in both cases.
  EXPECT_EQ(view.inventory, (Inventory{{}, 5}));
  EXPECT_TRUE(view.inventory_slots.empty());
}

// ---- Lists -------------------------------------------------------------------------------------------

TEST(SerializeTest, AnAreaListsEveryEntityWhosePositionNamesItInStoreOrder) {
  GameWorld world = make_world();
  auto [first, first_id] = world.spawn_raw(Position{1, 1, "a"}, ItemStack{1, 1});
  // The area name "ab" begins with "a", so a match on the prefix alone would wrongly list this
  // entity.
  world.spawn_raw(Position{1, 1, "ab"}, ItemStack{1, 1});
  auto [dying, dying_id] = world.spawn_raw(Position{2, 2, "a"}, ItemStack{1, 1});
  auto [strayed, strayed_id] = world.spawn_raw(Position{3, 3, "a"}, ItemStack{1, 1});
  world.spawn_raw(ItemStack{1, 1});
  world.destroy_entity(dying);                     // still listed until the end of the tick
  world.set_position(strayed, Position{3, 3, "b"});  // moved on: listed where it stands now
  std::vector<std::string> ids;
  for (const SerializedEntity& v : serialize_entities_in_area(world, "a")) ids.push_back(v.id);
  EXPECT_EQ(ids, (std::vector<std::string>{first_id, dying_id}));
  // An area that no position names gives an empty list rather than an error.
  EXPECT_TRUE(serialize_entities_in_area(world, "nowhere").empty());
}

TEST(SerializeTest, AnAreaListsItsEntitiesInStoreOrderWhateverOrderTheyArrivedIn) {
  GameWorld world = make_world();
  std::vector<Entity> made;
  std::vector<std::string> ids;
  constexpr int kEntities = 40;
  for (int i = 0; i < kEntities; ++i) {
    // The entities start in another area, so that each of them enters "a" by a move and not by its
    // creation.
    auto [e, id] = world.spawn_raw(Position{i, 0, "far"}, ItemStack{1, 1});
    made.push_back(e);
    ids.push_back(id);
  }
  // They move into the area last first, through the index.
  for (auto it = made.rbegin(); it != made.rend(); ++it) world.set_position(*it, Position{1, 1, "a"});
  std::vector<std::string> listed;
  for (const SerializedEntity& v : serialize_entities_in_area(world, "a")) listed.push_back(v.id);
  // The arrival order is the exact reverse of the creation order: the entity made last moves in
  // first, yet must be listed in 40th place. A list in order of arrival would come out backwards.
  EXPECT_EQ(listed, ids);
  // The moves must also take the entities out of the area they left.
  EXPECT_TRUE(serialize_entities_in_area(world, "far").empty());
}

TEST(SerializeTest, APlayersColonistsAreTheOwnedPawns) {
  GameWorld world = make_world();
  auto [ada, ada_id] = world.spawn_raw(Position{1, 1, "a"}, Pawn{}, Owner{"ann"});
  world.spawn_raw(Position{1, 1, "a"}, Pawn{}, Hostile{});         // hostile creature: no owner
  world.spawn_raw(Position{1, 1, "a"}, Zone{}, Owner{"ann"});      // owned, not a pawn
  world.spawn_raw(Position{1, 1, "a"}, Pawn{}, Owner{"annie"});    // another player
  auto [bo, bo_id] = world.spawn_raw(Pawn{}, Owner{"ann"});         // no position needed
  std::vector<std::string> ids;
  for (const SerializedEntity& v : serialize_colonists_for_player(world, "ann")) ids.push_back(v.id);
  // Both conditions have to hold, a Pawn and an Owner equal to the whole name, and the matches
  // come in the order they were made. Ada has a position and Bo has none, so this list cannot be
  // drawn from the areas.
  EXPECT_EQ(ids, (std::vector<std::string>{ada_id, bo_id}));
  EXPECT_TRUE(serialize_colonists_for_player(world, "carl").empty());
}

// ---- A spawned colonist on the wire ------------------------------------------------------------------------

TEST(SerializeTest, ASpawnedColonistEncodesFieldByFieldInWireOrder) {
  registry::EntityDef colonist;
  colonist.id = "Colonist";
  colonist.display_name = "Colonist";
  // The wire joins these two lines into one array: the sprite's 10 and 1 come first, then the 1, 1
  // and 4 of render, which gives 0x0a 0x01 0x01 0x01 0x04 in field 3.
  colonist.sprite = {10, 1};
  colonist.render = {1, 1, 4};
  colonist.is_pawn = true;
  registry::Registry registry;
  registry.entities.emplace("Colonist", colonist);
  GameWorld world = make_world(std::move(registry));
  // The spawn gets the faction as an entity handle, and the "ann" stored in it is what the pawn
  // shows as owner_id in field 8.
  const Entity faction = world.store_entity(Faction{"ann", "Ann"});
  world::SpawnContext ctx = world::SpawnContext::at("map_ann", 12, 15);
  // Two parts go in and three strings come out in field 4: the full name, joined with a space,
  // then each part.
  ctx.name = std::pair<std::string, std::string>{"Ada", "Stone"};
  ctx.faction = faction;
  const std::optional<Entity> pawn = world.spawn("Colonist", std::move(ctx));
  // An assertion and not an expectation, because the handle is dereferenced on the next line.
  ASSERT_TRUE(pawn.has_value());
  const std::string id = *world.get_string_id(*pawn);

  // A double is 0xcb and its eight bytes with the highest first: 50.0 is 0x4049 followed by six
  // zero bytes, and 100.0 is 0x4059 followed by six. The numbers count as doubles even when whole,
  // so they do not shrink to a one-byte integer.
  const std::initializer_list<std::uint8_t> f64_zero = {0xcb, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::initializer_list<std::uint8_t> f64_50 = {0xcb, 0x40, 0x49, 0, 0, 0, 0, 0, 0};
  const std::initializer_list<std::uint8_t> f64_100 = {0xcb, 0x40, 0x59, 0, 0, 0, 0, 0, 0};
  Bytes expected{0xdc, 0x00, 0x2e};
  put_str(expected, id);                                                      // 1 id
  put(expected, {0x93, 0x0c, 0x0f});                                          // 2 position
  put_str(expected, "map_ann");
  put(expected, {0x95, 0x0a, 0x01, 0x01, 0x01, 0x04});                        // 3 render
  put(expected, {0x93});                                                      // 4 name
  put_str(expected, "Ada Stone");
  put_str(expected, "Ada");
  put_str(expected, "Stone");
  put_nils(expected, 1);                                                      // 5 tile
  put(expected, {0x92});                                                      // 6 pawn
  put(expected, f64_zero);
  // The pawn's second value is an empty string, 0xa0, and not nil: the component is there even
  // though it has no text yet.
  put_str(expected, "");
  put_nils(expected, 1);                                                      // 7 blocking
  put_str(expected, "ann");                                                   // 8 owner_id
  put_nils(expected, 1);                                                      // 9 teleporter
  put(expected, {0x92});                                                      // 10 hunger
  put(expected, f64_zero);
  put(expected, f64_100);
  put(expected, {0x92});                                                      // 11 tiredness
  put(expected, f64_zero);
  put(expected, f64_100);
  put(expected, {0x91});                                                      // 12 mood
  put(expected, f64_50);
  put_nils(expected, 5);                                                      // 13-17
  // The new pawn already has an inventory, an empty list and 5, so fields 18 and 19 are arrays and
  // not part of a run of nils.
  put(expected, {0x92, 0x90, 0x05});                                          // 18 inventory
  put(expected, {0x90});                                                      // 19 inventory_slots
  put_nils(expected, 1);                                                      // 20 item_stack
  put_str(expected, "Colonist");                                              // 21 entity_type
  put_nils(expected, 15);                                                     // 22-36
  // 37 work_preferences: a map of every work kind, in the order of their table, to 3.
  static_assert(kWorkKinds.size() < 16, "the preferences encode as a fixmap");
  // The component is an array of one that holds the map. A fixmap keeps its entry count in the low
  // four bits of 0x80, which is why the table must stay below 16 rows.
  put(expected, {0x91, static_cast<std::uint8_t>(0x80 | kWorkKinds.size())});
  for (const WorkKindRow& row : kWorkKinds) {
    // The names are read from the table, so a new work kind or a new order changes the expected
    // bytes with it.
    put_str(expected, std::string(row.name));
    put(expected, {0x03});
  }
  // The skills have the same wrapping, one element, but their map is empty until some xp is
  // stored.
  put(expected, {0x91, 0x80});                                                // 38 skills
  put_nils(expected, 2);                                                      // 39-40
  put(expected, {0x92});                                                      // 41 vitality
  put(expected, f64_100);
  put(expected, f64_100);
  put_str(expected, "Brave");                                                 // 42 combat_disposition
  put_nils(expected, 4);                                                      // 43-46

  EXPECT_EQ(encode(serialize_entity(world, *pawn)), expected);
  EXPECT_EQ(written(world, *pawn), expected);
}

// ---- Written straight from the components --------------------------------------------------------------

TEST(SerializeTest, AViewWrittenFromTheComponentsHasTheBytesOfTheBuiltView) {
  GameWorld world = make_world();
  world.cartographer.create_map("map_zed", 2, 2);
  world.cartographer.set_display_name("map_zed", "Zed's");
  // Registered under "b1" so that the carried list below can find it; the other id in that list
  // has no entity.
  const Entity berries = world.ecs.spawn(EntityType("Berry"), ItemStack{3, 10}, Perishable{5000});
  world.register_id(berries, "b1");
  struct Case {
    const char* what;
    Entity entity;
  };
  // The entities are made while the list is being built, before the loop starts. Each case takes a
  // different turn in the encoder: no components, a dead handle, markers, a derived label, slots
  // with and without an item, and an id.
  const std::vector<Case> cases = {
      {"nothing at all", world.ecs.spawn()},
      {"a removed entity", [&] {
         const Entity gone = world.ecs.spawn(Name{"x", "", ""});
         world.remove_entity_now(gone);
         return gone;
       }()},
      {"no id, markers only", world.ecs.spawn(Blocking{}, Haulable{}, Hostile{})},
      {"a teleporter whose label follows its target", world.ecs.spawn(Teleporter{"map_zed", 1, 1, "stale"})},
      {"carried items, one of them gone", world.ecs.spawn(Inventory{{"b1", "gone"}, 4}, Owner{"ann"})},
      {"an empty inventory", world.ecs.spawn(Inventory{{}, 5})},
      {"a registered stack on the map", world.spawn_raw(Position{1, 1, "map_zed"}, ItemStack{2, 9}).first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the agreement of the two paths is checked here; the bytes themselves are pinned by the
    // tests that spell them out.
    EXPECT_EQ(written(world, c.entity), encode(serialize_entity(world, c.entity)));
  }
}

TEST(SerializeTest, PrefetchingAViewAcceptsAnyHandleAndChangesNothing) {
  GameWorld world = make_world();
  const std::string long_text(100, 'x');  // held outside the string objects
  // The walker lists its own id, long_text, among the carried items, so once it is registered one
  // slot refers back to the walker itself, while "b1" leads nowhere.
  const Entity walker = world.ecs.spawn(Name{long_text, long_text, "L"}, Owner{long_text},
                                        MovePath::from_single_area("map", {{1, 2}, {2, 2}}),
                                        Inventory{{long_text, "b1"}, 4}, EntityType(long_text));
  world.register_id(walker, long_text);
  const Entity gone = world.ecs.spawn(Name{long_text, "", ""});
  world.remove_entity_now(gone);
  // A live entity, a removed one, one without components and a default-constructed handle. A
  // prefetch may only warm memory, so each must pass through both calls without a failure.
  for (const Entity e : {walker, gone, world.ecs.spawn(), Entity{}}) {
    // Taken before the prefetches, so that a change made by either of them would show in the
    // second encoding.
    const Bytes before = written(world, e);
    prefetch_entity_view(world, e);
    prefetch_entity_view_contents(world, e);
    EXPECT_EQ(written(world, e), before);
    EXPECT_EQ(before, encode(serialize_entity(world, e)));
  }
}

TEST(SerializeTest, AnAreasViewsWrittenAsOneListMatchTheBuiltList) {
  GameWorld world = make_world();
  world.spawn_raw(Position{1, 1, "a"}, ItemStack{1, 1});
  world.spawn_raw(Position{1, 1, "b"}, ItemStack{1, 1});
  world.spawn_raw(Position{2, 2, "a"}, Pawn{}, Owner{"ann"});
  for (const char* area : {"a", "b", "nowhere"}) {
    SCOPED_TRACE(area);
    MsgpackWriter direct;
    // This call writes the array header as well as the views, whereas the other side has to write
    // its header by hand.
    write_entity_views(direct, world, entities_listed_in_area(world, area));
    MsgpackWriter built;
    const std::vector<SerializedEntity> views = serialize_entities_in_area(world, area);
    // The count must come before the views: 2 for "a", 1 for "b" and 0 for "nowhere", where the
    // header is all there is.
    built.write_array_header(views.size());
    for (const SerializedEntity& view : views) write(built, view);
    EXPECT_EQ(direct.take(), built.take());
  }
}

}  // namespace serialize_test
}  // namespace ormela::views
