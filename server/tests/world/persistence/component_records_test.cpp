/*
 * Fixes the JSON text of a `SavedEntity`'s components from both sides: what the writer must
 * produce and what the reader must take or turn down. The tests are driven by tables, where a row
 * pairs a piece of JSON with a setter that builds the matching entity, or with the message and
 * place of the expected error. The first two tests go through writer and reader, the last two
 * through the reader alone, since the forms they list are often not the ones the writer uses. No
 * state is shared between tests, so they can run in any order.
 */
#include "world/persistence/component_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "snapshot_text.hpp"
#include "world/persistence/snapshot_codec.hpp"

namespace ormela::world::persistence {
namespace component_records_test {

using test::document_with;
using test::document_with_entity;
using test::entity_text;
using test::expect_refused_at_their_place;
using test::RefusedValue;
using test::read_only_entity;

using Setter = std::function<void(SavedEntity&)>;

// One row holds one component on an otherwise bare entity, so a failure points at a single
// component. Because the text is compared exactly, renaming a key, reordering fields or changing a
// number's format fails here even if reader and writer still agree with each other.
TEST(ComponentRecordsTest, EachComponentIsWrittenInItsFormAndReadsBack) {
  struct Case {
    // Fills in the component under test on an entity that so far has only its id; the loop then
    // uses that entity both as input to the writer and as the value the reader must return.
    Setter set;
    // The bare `"key":value` member, without outer braces or a comma, because the loop wraps it
    // together with the id.
    std::string text;
  };
  // The odd numbers pin the number format. A whole double keeps its fraction (5.0, 120.0), while
  // 1e16 becomes `1e+16` and 0.000001 becomes `1e-6`. The sign of -0.0 is caught by the text
  // check, as -0.0 and 0.0 compare equal as doubles. 18446744073709551615 is the largest 64-bit
  // unsigned value and would lose digits if it passed through a double. `sleeping` has nothing to
  // store, so it is written as null and still reads back as set.
  const Case cases[] = {
      {[](SavedEntity& e) { e.position = Position{3, -4, "a"}; }, R"("position":{"x":3,"y":-4,"area":"a"})"},
      {[](SavedEntity& e) { e.render = Render{1, 2, 3, 4, 5}; },
       R"("render":{"sprite_x":1,"sprite_y":2,"width":3,"height":4,"layer":5})"},
      {[](SavedEntity& e) { e.name = Name{"Zoë Brook", "Zoë", "Brook"}; },
       R"("name":{"full":"Zoë Brook","first":"Zoë","last":"Brook"})"},
      {[](SavedEntity& e) { e.tile = Tile{TileKind::Grass}; }, R"("tile":{"kind":"Grass"})"},
      {[](SavedEntity& e) { e.pawn = Pawn{80.5, "Idle"}; }, R"("pawn":{"energy":80.5,"activity":"Idle"})"},
      {[](SavedEntity& e) { e.blocking = true; }, R"("blocking":true)"},
      {[](SavedEntity& e) { e.movement_cost = MovementCost{7}; }, R"("movement_cost":{"cost":7})"},
      {[](SavedEntity& e) { e.owner = Owner{"ann"}; }, R"("owner":{"id":"ann"})"},
      {[](SavedEntity& e) { e.teleporter = Teleporter{"", 0, -1, "x"}; },
       R"("teleporter":{"to_area":"","to_x":0,"to_y":-1,"label":"x"})"},
      {[](SavedEntity& e) { e.hunger = Hunger{5.0, 100.0}; }, R"("hunger":{"current":5.0,"max":100.0})"},
      {[](SavedEntity& e) { e.tiredness = Tiredness{0.5, 1e16}; }, R"("tiredness":{"current":0.5,"max":1e+16})"},
      {[](SavedEntity& e) { e.mood = Mood{-0.0}; }, R"("mood":{"current":-0.0})"},
      {[](SavedEntity& e) { e.edible = Edible{12.25}; }, R"("edible":{"nutrition":12.25})"},
      {[](SavedEntity& e) { e.perishable = Perishable{18446744073709551615u}; },
       R"("perishable":{"expires_at_tick":18446744073709551615})"},
      {[](SavedEntity& e) { e.leisure_item = LeisureItem{0.000001}; }, R"("leisure_item":{"quality":1e-6})"},
      {[](SavedEntity& e) { e.sleepable = Sleepable{2.5}; }, R"("sleepable":{"recovery_rate":2.5})"},
      {[](SavedEntity& e) { e.sleeping = Sleeping{}; }, R"("sleeping":null)"},
      {[](SavedEntity& e) { e.inventory = Inventory{{"Berry", "Berry"}, 2}; },
       R"("inventory":{"items":["Berry","Berry"],"capacity":2})"},
      {[](SavedEntity& e) { e.item_stack = ItemStack{0, 0}; }, R"("item_stack":{"count":0,"max":0})"},
      {[](SavedEntity& e) { e.entity_type = EntityType("Log"); }, R"("entity_type":"Log")"},
      {[](SavedEntity& e) { e.harvestable = Harvestable{true, 30}; },
       R"("harvestable":{"harvestable":true,"work_required":30})"},
      {[](SavedEntity& e) { e.choppable = Choppable{40}; }, R"("choppable":{"work_required":40})"},
      {[](SavedEntity& e) { e.mineable = Mineable{50}; }, R"("mineable":{"work_required":50})"},
      {[](SavedEntity& e) { e.designated = Designated{DesignationKind::Mine, "ann"}; },
       R"("designated":{"kind":"Mine","owner_id":"ann"})"},
      {[](SavedEntity& e) { e.zone = Zone{ZoneType::Stockpile, 4, 5, false}; },
       R"("zone":{"zone_type":"Stockpile","width":4,"height":5,"replant_trees":false})"},
      {[](SavedEntity& e) { e.size = Size{2, 3}; }, R"("size":{"width":2,"height":3})"},
      {[](SavedEntity& e) { e.buildable = Buildable{{{EntityType("Log"), 4}}, 120.0, false, {}, {}, {}, false}; },
       R"("buildable":{"requirements":[["Log",4]],"work_required":120.0,"creates_interior":false,)"
       R"("door_offset":null,"interior_size":null,"portal_offset":null,"drag_to_build":false})"},
      {[](SavedEntity& e) {
         // Counterpart of the row before: there the three optional pairs are empty and come out as
         // null instead of being left out, here they are set and come out as two-element arrays,
         // so `I32Pair{1, -2}` gives `[1,-2]`.
         e.buildable = Buildable{{}, 1.5, true, I32Pair{1, -2}, U32Pair{8, 6}, I32Pair{0, 3}, true};
       },
       R"("buildable":{"requirements":[],"work_required":1.5,"creates_interior":true,)"
       R"("door_offset":[1,-2],"interior_size":[8,6],"portal_offset":[0,3],"drag_to_build":true})"},
      {[](SavedEntity& e) { e.under_construction = UnderConstruction{12.5, {{EntityType("Log"), 1}}}; },
       R"("under_construction":{"work_done":12.5,"needed":[["Log",1]]})"},
      {[](SavedEntity& e) { e.plantable = Plantable{{{EntityType("Seed"), 1}}, 10.0}; },
       R"("plantable":{"requirements":[["Seed",1]],"work_required":10.0})"},
      {[](SavedEntity& e) { e.being_planted = BeingPlanted{3.0, {}}; },
       R"("being_planted":{"work_done":3.0,"needed":[]})"},
      {[](SavedEntity& e) { e.interior_layout = InteriorLayout{{{true, false}}, 1, 0}; },
       R"("interior_layout":{"walls":[[true,false]],"door_x":1,"door_y":0})"},
      {[](SavedEntity& e) { e.workshop = Workshop{"Carpentry", 2, 6}; },
       R"("workshop":{"workshop_type":"Carpentry","queue_count":2,"pickup_radius":6})"},
      {[](SavedEntity& e) { e.growable = Growable{0.25, 1.0, 1, 3}; },
       R"("growable":{"current":0.25,"max":1.0,"stage":1,"stages":3})"},
      {[](SavedEntity& e) { e.growth_sprites = GrowthSprites{{{0, 1}, {2, 3}}}; },
       R"("growth_sprites":{"stages":[[0,1],[2,3]]})"},
      {[](SavedEntity& e) { e.work_preferences = WorkPreferences{{{"Haul", 1}}}; },
       R"("work_preferences":{"preferences":{"Haul":1}})"},
      {[](SavedEntity& e) { e.skills = Skills{{{"Chop", 120}}}; }, R"("skills":{"xp":{"Chop":120}})"},
      {[](SavedEntity& e) { e.move_path = MovePath{{AreaStep{"a", {{1, 2}, {-1, 3}}}, AreaStep{"b", {}}}, 1, 0}; },
       R"("move_path":{"segments":[{"area":"a","steps":[[1,2],[-1,3]]},{"area":"b","steps":[]}],)"
       R"("seg_idx":1,"step_idx":0})"},
      {[](SavedEntity& e) { e.workshop_state = WorkshopState{{"plank"}, 2.0, 8.0, {{EntityType("Log"), 2}}}; },
       R"("workshop_state":{"queue":["plank"],"work_done":2.0,"work_required":8.0,)"
       R"("craft_inputs_delivered":{"Log":2}})"},
      {[](SavedEntity& e) { e.suspended_work_order = SuspendedWorkOrder{77, "Missing materials"}; },
       R"("suspended_work_order":{"paused_at_tick":77,"reason":"Missing materials"})"},
      {[](SavedEntity& e) { e.vitality = Vitality{99.5, 100.0}; }, R"("vitality":{"current":99.5,"max":100.0})"},
      {[](SavedEntity& e) { e.combat_disposition = CombatDisposition::Brave; }, R"("combat_disposition":"Brave")"},
      {[](SavedEntity& e) { e.hostile = true; }, R"("hostile":true)"},
      {[](SavedEntity& e) { e.portal_link = PortalLink{false}; }, R"("portal_link":{"is_open":false})"},
      {[](SavedEntity& e) { e.pending_portal_offers = PendingPortalOffers{{PortalOfferRef{"p1", "bob"}}, {}}; },
       R"("pending_portal_offers":{"incoming":[{"portal_id":"p1","player_id":"bob"}],"outgoing":null})"},
      {[](SavedEntity& e) { e.pending_portal_offers = PendingPortalOffers{{}, PortalOfferRef{"p3", "di"}}; },
       R"("pending_portal_offers":{"incoming":[],"outgoing":{"portal_id":"p3","player_id":"di"}})"},
      {[](SavedEntity& e) { e.eyes = Eyes{8}; }, R"("eyes":{"radius_tiles":8})"},
      {[](SavedEntity& e) { e.reserved = Reserved{"pawn-1"}; }, R"("reserved":{"by":"pawn-1"})"},
      {[](SavedEntity& e) { e.haulable = true; }, R"("haulable":true)"},
      {[](SavedEntity& e) { e.eat_need_cooldown = 500; }, R"("eat_need_cooldown":500)"},
      {[](SavedEntity& e) { e.faction = Faction{"ann", "Ann's folk"}; },
       R"("faction":{"id":"ann","display_name":"Ann's folk"})"},
      {[](SavedEntity& e) { e.faction_goals = FactionGoals{{FactionGoal{"farm", "map_ann"}}}; },
       R"("faction_goals":{"goals":[{"def_id":"farm","area_id":"map_ann"}]})"},
      {[](SavedEntity& e) {
         // A status takes one of two shapes. `blocked` carries a reason and becomes an object with
         // one key, `{"Blocked":"No seeds"}`, while `pending` and `done` carry nothing and become
         // plain strings. An empty `detail` is written as null, not dropped.
         e.faction_work_orders = FactionWorkOrders{{WorkOrder{"Plant", WorkOrderStatus::blocked("No seeds"), "later"},
                                                    WorkOrder{"Chop", WorkOrderStatus::pending(), {}},
                                                    WorkOrder{"Haul", WorkOrderStatus::done(), {}}}};
       },
       R"("faction_work_orders":{"orders":[{"directive":"Plant","status":{"Blocked":"No seeds"},)"
       R"("detail":"later"},{"directive":"Chop","status":"Pending","detail":null},)"
       R"({"directive":"Haul","status":"Done","detail":null}]})"},
      {[](SavedEntity& e) {
         // The rectangle is written as a bare array of four numbers, not as an object, so its
         // order matters: the first two may be negative, the last two are unsigned.
         e.planner_state = PlannerState{250, {FarmPlot{"map_ann", "Berry", PlotRect{-2, 3, 4, 5}}}};
       },
       R"("planner_state":{"last_run_tick":250,"farm_plots":[{"area_id":"map_ann","plant":"Berry",)"
       R"("rect":[-2,3,4,5]}]})"},
      {[](SavedEntity& e) { e.faction_member = "ann"; }, R"("faction_member":"ann")"},
  };
  for (const Case& c : cases) {
    SavedEntity e;
    e.id = "e";
    c.set(e);
    // For the `blocking` row this gives `{"id":"e","blocking":true}`. The exact match also proves
    // that components which are not set leave no trace in the text, not even a null.
    const std::string expected = R"({"id":"e",)" + c.text + "}";
    EXPECT_EQ(entity_text(e), expected);
    // Reads the hand-written text, not the writer's output, so the reader is still checked
    // properly when the writer is at fault. `EXPECT_EQ` doesn't stop the loop, and the row's text
    // in the message tells which row failed.
    EXPECT_EQ(read_only_entity(document_with_entity(expected)), e) << c.text;
  }
}

// The table above sets components one at a time; here they stand side by side in one entity, which
// shows up a component that disturbs its neighbours or is lost among them.
TEST(ComponentRecordsTest, AnEntityWithEveryComponentRoundTripsToTheSameText) {
  const SavedEntity e = test::entity_with_every_field();
  const std::string first = entity_text(e);
  const SavedEntity read = read_only_entity(document_with_entity(first));
  EXPECT_EQ(read, e);
  // Writing the read entity again catches what `==` can't see, such as a zero that lost its sign,
  // and shows that the text is stable from the first write onwards.
  EXPECT_EQ(entity_text(read), first);
}

// Reader only: these forms are accepted but nothing is written back. Some rows also show that
// values are not checked against one another: `seg_idx` 5 is kept with a single segment, and
// `stage` 7 with 3 `stages`. Code that uses such indexes can't rely on the reader for their range.
TEST(ComponentRecordsTest, AcceptedFormsAndDefaults) {
  struct Case {
    std::string key;
    std::string value;
    // Builds the entity the reader should return. An empty body means that the component stays
    // unset, as for a null `mood`.
    Setter expect;
  };
  // A struct may come as an object with its keys in any order or as an array in field order, and
  // integers are taken for doubles. Missing trailing fields such as `activity` or `replant_trees`
  // get their defaults. `player_id` is read as `owner_id`, and an unknown key is skipped with its
  // whole value. An enum may be a string or an object with a null value. When a map repeats a key,
  // the last value wins: `Haul` 1 and then 4 gives 4.
  const Case cases[] = {
      {"pawn", R"({"energy":80.5})", [](SavedEntity& e) { e.pawn = Pawn{80.5, ""}; }},
      {"pawn", R"([80.5])", [](SavedEntity& e) { e.pawn = Pawn{80.5, ""}; }},
      {"position", R"([3,4,"a"])", [](SavedEntity& e) { e.position = Position{3, 4, "a"}; }},
      {"hunger", R"({"max":100,"current":5})", [](SavedEntity& e) { e.hunger = Hunger{5.0, 100.0}; }},
      {"mood", "null", [](SavedEntity&) {}},
      {"designated", R"({"kind":"Mine","player_id":"ann"})",
       [](SavedEntity& e) { e.designated = Designated{DesignationKind::Mine, "ann"}; }},
      {"designated", R"({"x":[{}],"kind":{"Haul":null},"owner_id":"bo"})",
       [](SavedEntity& e) { e.designated = Designated{DesignationKind::Haul, "bo"}; }},
      {"combat_disposition", R"("Timid")", [](SavedEntity& e) { e.combat_disposition = CombatDisposition::Timid; }},
      {"combat_disposition", R"({ "Timid" : null })",
       [](SavedEntity& e) { e.combat_disposition = CombatDisposition::Timid; }},
      {"combat_disposition", "null", [](SavedEntity&) {}},
      {"skills", R"({"xp":{}})", [](SavedEntity& e) { e.skills = Skills{}; }},
      {"work_preferences", R"({"preferences":{"Haul":1,"Chop":2,"Haul":4}})",
       [](SavedEntity& e) { e.work_preferences = WorkPreferences{{{"Haul", 4}, {"Chop", 2}}}; }},
      {"inventory", R"({"items":[],"capacity":0})", [](SavedEntity& e) { e.inventory = Inventory{}; }},
      {"zone", R"({"zone_type":"Haul","width":2,"height":3})",
       [](SavedEntity& e) { e.zone = Zone{ZoneType::Haul, 2, 3, false}; }},
      {"zone", R"(["Forestry",2,3])", [](SavedEntity& e) { e.zone = Zone{ZoneType::Forestry, 2, 3, false}; }},
      {"workshop", R"({"workshop_type":"w","queue_count":1})",
       [](SavedEntity& e) { e.workshop = Workshop{"w", 1, 0}; }},
      {"workshop", R"(["w",1])", [](SavedEntity& e) { e.workshop = Workshop{"w", 1, 0}; }},
      {"buildable", R"({"requirements":[],"work_required":5,"creates_interior":true})",
       [](SavedEntity& e) { e.buildable = Buildable{{}, 5.0, true, {}, {}, {}, false}; }},
      {"buildable", R"([[["Log",1],["Log",2]],5,false,[-1,2],null,null])",
       [](SavedEntity& e) {
         // Requirements are a list of pairs, not a map, so both `Log` entries survive in order.
         // The array has six of seven elements, and only the last, `drag_to_build`, may be left
         // off. The optional pairs need their nulls here, though an object may omit them: the
         // table of refusals has the same struct with five elements, which fails.
         e.buildable = Buildable{{{EntityType("Log"), 1}, {EntityType("Log"), 2}}, 5.0, false, I32Pair{-1, 2}, {}, {},
                                 false};
       }},
      {"move_path", R"({"segments":[["a",[]]],"seg_idx":5,"step_idx":9})",
       [](SavedEntity& e) { e.move_path = MovePath{{AreaStep{"a", {}}}, 5, 9}; }},
      {"growable", R"({"current":1,"max":1,"stage":7,"stages":3})",
       [](SavedEntity& e) { e.growable = Growable{1.0, 1.0, 7, 3}; }},
      {"interior_layout", R"({"walls":[],"door_x":0,"door_y":0})",
       [](SavedEntity& e) { e.interior_layout = InteriorLayout{}; }},
      {"workshop_state", R"({"queue":[],"work_done":0,"work_required":0,"craft_inputs_delivered":{"Log":1,"Log":3}})",
       [](SavedEntity& e) { e.workshop_state = WorkshopState{{}, 0.0, 0.0, {{EntityType("Log"), 3}}}; }},
      {"pending_portal_offers", R"({"incoming":[]})",
       [](SavedEntity& e) { e.pending_portal_offers = PendingPortalOffers{}; }},
      {"pending_portal_offers", R"([[],null])", [](SavedEntity& e) { e.pending_portal_offers = PendingPortalOffers{}; }},
      {"pending_portal_offers", R"({"incoming":[["p","ann"]],"outgoing":["q","bo"]})",
       [](SavedEntity& e) {
         // Object and array forms can be mixed between levels: the outer value is an object, the
         // offers inside it are arrays in the order portal, player.
         e.pending_portal_offers = PendingPortalOffers{{PortalOfferRef{"p", "ann"}}, PortalOfferRef{"q", "bo"}};
       }},
      {"faction_work_orders", R"({"orders":[{"directive":"d","status":{"Pending":null}},["e","Done"]]})",
       [](SavedEntity& e) {
         // `detail` may be missing in both forms, so `["e","Done"]` is complete with two of its
         // three elements. `outgoing` in the portal offers differs: an object may omit it, but an
         // array must spell out its null.
         e.faction_work_orders = FactionWorkOrders{
             {WorkOrder{"d", WorkOrderStatus::pending(), {}}, WorkOrder{"e", WorkOrderStatus::done(), {}}}};
       }},
      {"planner_state", R"({"last_run_tick":18446744073709551615})",
       [](SavedEntity& e) { e.planner_state = PlannerState{18446744073709551615u, {}}; }},
      {"planner_state", R"([7,[["a","b",[-1,-2,4294967295,0]]]])",
       [](SavedEntity& e) { e.planner_state = PlannerState{7, {FarmPlot{"a", "b", PlotRect{-1, -2, 4294967295u, 0}}}}; }},
  };
  for (const Case& c : cases) {
    SavedEntity expected;
    expected.id = "e";
    c.expect(expected);
    // Several rows share a key, so the message gives the value as well to single out the one that
    // failed.
    EXPECT_EQ(read_only_entity(document_with(c.key, c.value)), expected) << c.key << ": " << c.value;
  }
}

// A component value that does not read: the message, and where in the value the fault is
// reported (`anchor` + `delta` within the value).
TEST(ComponentRecordsTest, RefusedFormsAtTheirPlace) {
  // Variant names are listed in a fixed order and match by case: `Mine` is read, `mine` is
  // refused.
  const std::string designation_names = "one of `Harvest`, `Haul`, `Chop`, `Mine`";
  // A missing field is placed at the closing brace and a short array at its closing bracket, so
  // `]]` with delta 0 means the inner array and with delta 1 the outer one. Surplus elements count
  // as trailing characters, not as a wrong length. An unknown variant is placed at its closing
  // quote: in `"timid"` that is 6 past the opening one. A repeated struct field is an error,
  // unlike a repeated map key, and `player_id` after `owner_id` counts as a repeat. `farm_plots`
  // may be absent but not null.
  const RefusedValue cases[] = {
      {"pawn", R"({"activity":"x"})", "}", 0, "missing field `energy`"},
      {"pawn", "[]", "]", 0, "invalid length 0, expected struct Pawn with 2 elements"},
      {"pawn", "5", "5", 0, "invalid type: integer `5`, expected struct Pawn"},
      {"position", "[3,4]", "]", 0, "invalid length 2, expected struct Position with 3 elements"},
      {"position", R"({"area":"a"})", "}", 0, "missing field `x`"},
      {"position", R"([3,4,"a",5])", "5", 0, "trailing characters"},
      {"designated", R"({"kind":"Mine","owner_id":"a","player_id":"b"})", "d\":\"b", 1,
       "duplicate field `owner_id`"},
      {"designated", R"({"kind":"Mine"})", "}", 0, "missing field `owner_id`"},
      {"designated", R"({"kind":null,"owner_id":"a"})", "null", 0, "expected value"},
      {"designated", R"({"kind":"mine","owner_id":"a"})", "e\",", 1,
       "unknown variant `mine`, expected " + designation_names},
      {"combat_disposition", R"("timid")", "\"", 6, "unknown variant `timid`, expected `Brave` or `Timid`"},
      {"combat_disposition", "1", "1", 0, "expected value"},
      {"combat_disposition", R"({"Brave":null,"x":1})", ",", 0, "expected value"},
      {"combat_disposition", R"({"Brave":0})", "0", 0, "invalid type: integer `0`, expected unit"},
      {"mood", R"({"current":null})", "null", 0, "invalid type: null, expected f64"},
      {"movement_cost", R"({"cost":-1})", "1", 0, "invalid value: integer `-1`, expected u32"},
      {"movement_cost", R"({"cost":2.5})", "2", 0, "invalid type: floating point `2.5`, expected u32"},
      {"movement_cost", R"({"cost":4294967296})", "6}", 0, "invalid value: integer `4294967296`, expected u32"},
      {"skills", "{}", "}", 0, "missing field `xp`"},
      {"skills", R"({"xp":[]})", "[", 0, "invalid type: sequence, expected a map"},
      {"skills", R"({"xp":{"Chop":null}})", "null", 0, "invalid type: null, expected u32"},
      {"inventory", R"({"items":"a","capacity":1})", "\"a\"", 0, "invalid type: string \"a\", expected a sequence"},
      {"inventory", R"({"items":[null],"capacity":1})", "null", 0, "invalid type: null, expected a string"},
      {"zone", R"(["Haul",2])", "]", 0, "invalid length 2, expected struct Zone with 4 elements"},
      {"zone", R"(["haul",2,3])", "l\"", 1,
       "unknown variant `haul`, expected one of `Harvest`, `Haul`, `Stockpile`, `Forestry`"},
      {"zone", R"([1,2,3])", "1", 0, "expected value"},
      {"buildable", R"([[],5,false,null,null])", "null]", 4, "invalid length 5, expected struct Buildable with 7 elements"},
      {"buildable", R"({"requirements":[],"work_required":5,"creates_interior":1})", "1}", 0,
       "invalid type: integer `1`, expected a boolean"},
      {"under_construction", R"({"work_done":0,"needed":[{"Log":2}]})", "{\"L", 0,
       "invalid type: map, expected a tuple of size 2"},
      {"under_construction", R"({"work_done":0,"needed":[["Log"]]})", "]]", 0,
       "invalid length 1, expected a tuple of size 2"},
      {"under_construction", R"({"work_done":0,"needed":[["Log",1,2]]})", "2", 0, "trailing characters"},
      {"under_construction", R"({"work_done":0,"needed":null})", "null", 0, "invalid type: null, expected a sequence"},
      {"interior_layout", R"({"walls":[[true,1]],"door_x":0,"door_y":0})", "1]", 0,
       "invalid type: integer `1`, expected a boolean"},
      {"interior_layout", R"({"walls":[],"door_x":-3,"door_y":0})", "3", 0,
       "invalid value: integer `-3`, expected u32"},
      {"move_path", R"({"segments":[],"seg_idx":-1,"step_idx":0})", "1,", 0,
       "invalid value: integer `-1`, expected usize"},
      {"move_path", R"({"segments":[null],"seg_idx":0,"step_idx":0})", "null", 0,
       "invalid type: null, expected struct AreaStep"},
      {"move_path", R"({"segments":[{"area":"a"}],"seg_idx":0,"step_idx":0})", "}]", 0, "missing field `steps`"},
      {"move_path", R"({"segments":[["a"]],"seg_idx":0,"step_idx":0})", "]]", 0,
       "invalid length 1, expected struct AreaStep with 2 elements"},
      {"growth_sprites", R"({"stages":[[0,-1]]})", "1]", 0, "invalid value: integer `-1`, expected u32"},
      {"workshop_state", R"({"queue":[],"work_done":0,"work_required":0,"craft_inputs_delivered":[]})", "[]}", 0,
       "invalid type: sequence, expected a map"},
      {"workshop", R"({"workshop_type":"w","queue_count":-1})", "1}", 0, "invalid value: integer `-1`, expected u32"},
      {"suspended_work_order", R"([5])", "]", 0,
       "invalid length 1, expected struct SuspendedWorkOrder with 2 elements"},
      {"pending_portal_offers", R"([[]])", "]]", 1,
       "invalid length 1, expected struct PendingPortalOffers with 2 elements"},
      {"pending_portal_offers", R"({"incoming":[],"outgoing":null,"outgoing":null})", "g\":null}", 1,
       "duplicate field `outgoing`"},
      {"pending_portal_offers", R"({"incoming":[null]})", "null", 0, "invalid type: null, expected struct PortalOfferRef"},
      {"portal_link", R"({"is_open":true,"is_open":true})", "n\":true}", 1, "duplicate field `is_open`"},
      {"teleporter", R"(["a",1,2])", "]", 0, "invalid length 3, expected struct Teleporter with 4 elements"},
      {"faction_goals", R"({"goals":[["farm"]]})", "]]", 0, "invalid length 1, expected struct FactionGoal with 2 elements"},
      {"faction_work_orders", R"({"orders":[{"directive":"d"}]})", "}]", 0, "missing field `status`"},
      {"faction_work_orders", R"({"orders":[["d","Blocked"]]})", "\"B", 0,
       "invalid type: unit variant, expected newtype variant"},
      {"faction_work_orders", R"({"orders":[["d",{"Blocked":1}]]})", "1", 0,
       "invalid type: integer `1`, expected a string"},
      {"faction_work_orders", R"({"orders":[["d",null]]})", "null", 0, "expected value"},
      {"faction_work_orders", R"({"orders":[["d","pending"]]})", "g\"", 1,
       "unknown variant `pending`, expected one of `Pending`, `Active`, `Done`, `Blocked`"},
      {"faction_work_orders", R"({"orders":[["d",{1:null}]]})", "1", 0,
       "invalid type: integer `1`, expected variant identifier"},
      {"faction_work_orders", R"({"orders":[["d",{}]]})", "}", 0, "expected value"},
      {"faction_work_orders", R"({"orders":[["d"]]})", "]]", 0, "invalid length 1, expected struct WorkOrder with 3 elements"},
      {"planner_state", R"({"last_run_tick":0,"farm_plots":null})", "null", 0,
       "invalid type: null, expected a sequence"},
      {"planner_state", R"({"last_run_tick":-1})", "1}", 0, "invalid value: integer `-1`, expected u64"},
      {"planner_state", R"({"last_run_tick":1.5})", "1", 0, "invalid type: floating point `1.5`, expected u64"},
      {"planner_state", R"([0,[["a","b",[1,2,3]]]])", "3]", 1, "invalid length 3, expected a tuple of size 4"},
      {"planner_state", R"([0,[["a","b",[1,2,3,4,5]]]])", "5", 0, "trailing characters"},
      {"planner_state", R"([0,[["a","b",[0,0,-1,1]]]])", "1,1", 0, "invalid value: integer `-1`, expected u32"},
      {"planner_state", R"([0,[["a","b",[0,0,4294967296,1]]]])", "6,", 0,
       "invalid value: integer `4294967296`, expected u32"},
      {"planner_state", R"([0,[["a","b",{}]]])", "{", 0, "invalid type: map, expected a tuple of size 4"},
      {"planner_state", R"([0,[["a","b"]]])", "]]", 0, "invalid length 2, expected struct FarmPlot with 3 elements"},
  };
  // The helper takes the whole table, so a new refusal needs just a row: key, value, anchor, delta
  // and message. Choose an anchor long enough to single out the spot, as `d":"b` does among
  // several keys ending in `d`.
  expect_refused_at_their_place(cases);
}

}  // namespace component_records_test
}  // namespace ormela::world::persistence
