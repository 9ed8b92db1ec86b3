/*
 * Gives a player's orders to entities that already exist, in a small colony shared out between two
 * players and nobody. One large table runs the refusals and then shows that none of them left a
 * trace; the other tests follow accepted orders through the changed component, the dirty mark and
 * the log line. Colony empties the dirty set at the end of its setup, so a mark seen later comes
 * from the order under test. The recipe tests also set the player's order against the planner's,
 * which follows different rules.
 */
#include "orders/colony_orders.hpp"
#include "world/designation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "orders_fixture.hpp"

namespace ormela::orders {
namespace colony_orders_test {

using namespace world::testing;
using world::Refused;

// A template because the orders answer different types, Done for most and bool for the planner's
// recipe call. Success gives an empty string in either case.
template <class T>
std::string refusal(const Result<T>& result) {
  const Refused* r = std::get_if<Refused>(&result);
  return r != nullptr ? r->message : std::string();
}

// Entities of two players and of nobody, with the ids the orders name them by.
struct Colony {
  // Must stay the first member: members are initialised in the order they are declared, and every
  // one below is made inside this world.
  GameWorld world = orders_world();
  Entity ana_pawn = place(world, "Colonist", 1, 1, "ana");
  Entity bob_pawn = place(world, "Colonist", 2, 1, "bob");
  // Placed without an owner, to tell orders that accept things belonging to nobody from those that
  // insist on the player's own.
  Entity wild_rock = place(world, "Rock", 3, 1);
  Entity ana_rock = place(world, "Rock", 4, 1, "ana");
  Entity ana_bench = place(world, "Bench", 5, 1, "ana");
  Entity bob_bench = place(world, "Bench", 6, 1, "bob");
  // Calls a member function while the object is still being built, which works because that
  // function needs only the world declared above.
  Entity ana_zone = zone("ana");
  Entity bob_zone = zone("bob");
  Entity ana_blueprint = blueprint();

  // Suspends three entities, one for each kind of ownership: ana's rock, the wild rock and bob's
  // bench. The refusal test counts on exactly three.
  Colony() {
    for (const Entity e : {ana_rock, wild_rock}) world.ecs.insert(e, SuspendedWorkOrder{7, "No Log"});
    world.ecs.insert(bob_bench, SuspendedWorkOrder{7, "No Log"});
    // Has to come last. Placing things marks them as changed, and leftover marks would let the
    // later dirty checks pass without the order doing anything.
    world.dirty.clear();
  }
  // Answers the entity behind the returned id. value() throws if the id leads nowhere, so a broken
  // setup cannot go unnoticed.
  Entity zone(std::string_view owner) {
    const Entity faction = world::find_or_create_faction(world, owner, owner);
    return world.entity_by_id(create_faction_zone(world, faction, kArea, 0, 0, 3, 3, ZoneType::Stockpile)).value();
  }
  // The order's answer is dropped, but at(0) throws if no blueprint came of it. A Bench is used so
  // that there is a workshop still being built, which cannot craft yet.
  Entity blueprint() {
    stderr_of([&] { create_construction(world, "ana", kArea, "Bench", 8, 8, std::nullopt); });
    return world.ecs.collect<UnderConstruction>().at(0);
  }
  std::string id(Entity e) const { return id_of(world, e); }
};

using Order = std::function<std::string(GameWorld&, const std::string& player, const std::string& id)>;

// Brings orders with different arguments and answers to one signature, so that a single table can
// hold them. The function is copied into the lambda, since the wrapper lives on after this call.
template <class Fn>
Order order(Fn fn) {
  return [fn](GameWorld& w, const std::string& player, const std::string& id) { return refusal(fn(w, player, id)); };
}

// Rows that break two rules at once show which check runs first. All rows share one colony, which
// holds as long as no refusal changes anything.
TEST(ColonyOrdersTest, RefusalsInTheOrderTheChecksRun) {
  Colony c;
  const Order move = order([](GameWorld& w, auto& p, auto& id) { return move_colonist(w, p, id, 1, 2, "x"); });
  const Order designate = order([](GameWorld& w, auto& p, auto& id) { return create_designation(w, p, id, "Chop"); });
  // Kinds are matched with their case: "chop" is unknown, while "Chop" is accepted elsewhere in
  // these tests.
  const Order designate_lower =
      order([](GameWorld& w, auto& p, auto& id) { return create_designation(w, p, id, "chop"); });
  const Order tag = order([](GameWorld& w, auto& p, auto& id) { return tag_leisure(w, p, id, 2.0); });
  const Order tag_nan = order([](GameWorld& w, auto& p, auto& id) {
    return tag_leisure(w, p, id, std::numeric_limits<double>::quiet_NaN());
  });
  // NaN and infinity are separate orders because a plain range comparison could catch one and let
  // the other through.
  const Order tag_inf = order([](GameWorld& w, auto& p, auto& id) {
    return tag_leisure(w, p, id, -std::numeric_limits<double>::infinity());
  });
  const Order untag = order([](GameWorld& w, auto& p, auto& id) { return untag_leisure(w, p, id); });
  const Order queue = order([](GameWorld& w, auto& p, auto& id) { return queue_recipe(w, p, id, "Plank"); });
  const Order queue_unknown = order([](GameWorld& w, auto& p, auto& id) { return queue_recipe(w, p, id, "Nope"); });
  // "Bread" is a known recipe, just not one for a Bench, so it gets past the "Unknown recipe"
  // check and fails at the one after.
  const Order queue_elsewhere = order([](GameWorld& w, auto& p, auto& id) { return queue_recipe(w, p, id, "Bread"); });
  const Order prefs = order([](GameWorld& w, auto& p, auto& id) { return set_work_preferences(w, p, id, {}); });
  const Order radius = order([](GameWorld& w, auto& p, auto& id) { return update_workshop_radius(w, p, id, 3); });
  const Order resume = order([](GameWorld& w, auto& p, auto& id) { return resume_suspended_work(w, p, id); });
  const Order unzone = order([](GameWorld& w, auto& p, auto& id) { return remove_zone(w, p, id); });

  struct Case {
    std::string what;
    // Points at one of the wrappers above, which live until the end of the test and so outlast the
    // table.
    const Order* order;
    std::string player;
    std::string id;
    std::string expected;
  };
  const std::string ghost = "00000000-0000-0000-0000-000000000000";
  // Ownership comes before the value in most orders: bob's pawn with a bad kind, or with NaN, is
  // refused for its owner. Resuming is the other way round and first asks whether anything is
  // suspended, so bob's pawn gives "Nothing suspended here". Designating and tagging accept the
  // unowned rock and get as far as the value check, whereas moving, queueing, preferences and
  // resuming refuse it. For a blueprint, an unknown recipe is reported before the missing crafting
  // state matters.
  const std::vector<Case> cases = {
      {"move unknown", &move, "ana", ghost, "Entity not found"},
      {"move other's", &move, "ana", c.id(c.bob_pawn), "You don't own that entity"},
      {"move unowned", &move, "ana", c.id(c.wild_rock), "You don't own that entity"},
      {"move as nobody", &move, "", c.id(c.ana_pawn), "You don't own that entity"},
      {"designate unknown", &designate, "ana", ghost, "Entity not found"},
      {"designate other's", &designate, "ana", c.id(c.bob_pawn), "Not owner of target entity"},
      {"designate other's, bad kind", &designate_lower, "ana", c.id(c.bob_pawn), "Not owner of target entity"},
      {"designate lower case", &designate_lower, "ana", c.id(c.wild_rock), "Unknown designation kind 'chop'"},
      {"tag unknown", &tag, "ana", ghost, "Entity not found"},
      {"tag other's", &tag, "ana", c.id(c.bob_pawn), "Not owner of target entity"},
      {"tag NaN", &tag_nan, "ana", c.id(c.ana_rock), "Leisure quality must be a finite number"},
      {"tag -inf", &tag_inf, "", c.id(c.wild_rock), "Leisure quality must be a finite number"},
      {"tag other's NaN", &tag_nan, "ana", c.id(c.bob_pawn), "Not owner of target entity"},
      {"untag unknown", &untag, "ana", ghost, "Entity not found"},
      {"untag other's", &untag, "ana", c.id(c.bob_bench), "Not owner of target entity"},
      {"queue unknown", &queue, "ana", ghost, "Workshop not found"},
      {"queue other's", &queue, "ana", c.id(c.bob_bench), "Not your workshop"},
      {"queue unowned", &queue, "ana", c.id(c.wild_rock), "Not your workshop"},
      {"queue other's, bad recipe", &queue_unknown, "ana", c.id(c.bob_bench), "Not your workshop"},
      {"queue unknown recipe", &queue_unknown, "ana", c.id(c.ana_bench), "Unknown recipe 'Nope'"},
      {"queue unknown recipe on a blueprint", &queue_unknown, "ana", c.id(c.ana_blueprint), "Unknown recipe 'Nope'"},
      {"queue recipe of another workshop", &queue_elsewhere, "ana", c.id(c.ana_bench),
       "Recipe 'Bread' cannot be made at this workshop"},
      {"prefs unknown", &prefs, "ana", ghost, "Entity not found"},
      {"prefs other's", &prefs, "ana", c.id(c.bob_pawn), "You don't own that entity"},
      {"prefs unowned", &prefs, "ana", c.id(c.wild_rock), "You don't own that entity"},
      {"radius unknown", &radius, "ana", ghost, "Entity not found"},
      {"radius other's", &radius, "ana", c.id(c.bob_bench), "Not your workshop"},
      {"radius other's non-workshop", &radius, "ana", c.id(c.bob_pawn), "Not your workshop"},
      {"radius non-workshop", &radius, "ana", c.id(c.ana_pawn), "Not a workshop"},
      {"radius blueprint", &radius, "ana", c.id(c.ana_blueprint), "Not a workshop"},
      {"resume unknown", &resume, "ana", ghost, "Entity not found"},
      {"resume nothing, other's", &resume, "ana", c.id(c.bob_pawn), "Nothing suspended here"},
      {"resume other's", &resume, "ana", c.id(c.bob_bench), "Not your work order"},
      {"resume unowned", &resume, "ana", c.id(c.wild_rock), "Not your work order"},
      {"unzone unknown", &unzone, "ana", ghost, "Entity not found"},
      {"unzone other's", &unzone, "ana", c.id(c.bob_zone), "Not your zone"},
      {"unzone other's non-zone", &unzone, "ana", c.id(c.bob_pawn), "Not your zone"},
      {"unzone non-zone", &unzone, "ana", c.id(c.ana_rock), "Not a zone"},
  };
  for (const Case& k : cases) {
    std::string got;
    // The order runs inside the capture, so the same step gives both the answer and the proof that
    // a refusal logs nothing.
    const std::string log = stderr_of([&] { got = (*k.order)(c.world, k.player, k.id); });
    EXPECT_EQ(got, k.expected) << k.what;
    EXPECT_EQ(log, "") << k.what;
  }
  // Nothing was changed by any refusal.
  EXPECT_TRUE(c.world.dirty.empty());
  EXPECT_TRUE(c.world.destroy_list().empty());
  EXPECT_EQ(c.world.ecs.count<Designated>(), 0u);
  EXPECT_EQ(c.world.ecs.count<LeisureItem>(), 0u);
  EXPECT_EQ(c.world.ecs.count<world::Job>(), 0u);
  // The three set up by Colony, so no refused resume has lifted one.
  EXPECT_EQ(c.world.ecs.count<SuspendedWorkOrder>(), 3u);
  EXPECT_TRUE(c.world.ecs.get<WorkshopState>(c.ana_bench)->queue.empty());
}

// A move order overrides whatever the pawn was doing. The old job, task, path and claim all go, so
// that nothing of the earlier work carries on beside the new job.
TEST(ColonyOrdersTest, MoveReplacesTheJobWithAMoveOrder) {
  Colony c;
  GameWorld& w = c.world;
  w.ecs.insert(c.ana_pawn,
               world::Job{world::JobType::Chop, 3, world::job_data::TargetEntity{c.wild_rock}, {c.ana_rock}});
  w.ecs.insert(c.ana_pawn, world::ActiveTask{world::task::Chop{c.wild_rock, 9}, 4});
  w.ecs.insert(c.ana_pawn, MovePath{});
  // The claim is on the rock the pawn was to chop. It must be lifted with the job, or the rock
  // would stay taken with nobody working on it.
  w.reserve(c.wild_rock, c.ana_pawn);

  const std::string log = stderr_of([&] {
    EXPECT_TRUE(std::holds_alternative<Done>(move_colonist(w, "ana", c.id(c.ana_pawn), -4, 70, "interior_x")));
  });
  // Shows the whole id, unlike most log lines in this file, and only the position, not the area.
  EXPECT_EQ(log, "[game] Move command: '" + c.id(c.ana_pawn) + "' -> (-4,70)\n");
  const world::Job* job = w.ecs.get<world::Job>(c.ana_pawn);
  ASSERT_NE(job, nullptr);
  // The whole job is compared, so a priority of 3 or a list left over from the old chopping job
  // would fail here.
  EXPECT_EQ(*job, (world::Job{world::JobType::MoveCommand, 0, world::job_data::MoveCommand{-4, 70, "interior_x"}, {}}));
  EXPECT_FALSE(w.ecs.has<world::ActiveTask>(c.ana_pawn));
  EXPECT_FALSE(w.ecs.has<MovePath>(c.ana_pawn));
  EXPECT_FALSE(w.ecs.has<Reserved>(c.wild_rock));
  // Moving does not mark the pawn as changed, in contrast to tagging, preferences and the workshop
  // orders.
  EXPECT_FALSE(w.dirty.contains(c.ana_pawn));
}

TEST(ColonyOrdersTest, DesignationsLeisureTagsAndTheirLogLines) {
  Colony c;
  GameWorld& w = c.world;
  // Rocks here take mining and chopping alike.
  w.registry.entities.at("Rock").mineable = registry::MineableDef{5};
  // One rock must accept both kinds, or the second designation below could not replace the first.
  w.registry.entities.at("Rock").choppable = registry::ChoppableDef{5};
  const std::string rock = c.id(c.wild_rock);
  // substr counts bytes, which equals the first eight characters as long as the id is plain ASCII.
  // The test after this one covers names where the two differ.
  const std::string short_rock = rock.substr(0, 8);

  // Holds the order as a function, so it runs inside the capture in the loop below and not when
  // the table is built.
  struct Step {
    std::function<Result<Done>()> run;
    std::string log;
  };
  // The steps build on each other in one world: Chop replaces Mine, and 0.75 replaces the default
  // quality of 1. The last step is bob's, as anyone may tag a rock that has no owner.
  const std::vector<Step> steps = {
      {[&] { return create_designation(w, "ana", rock, "Mine"); }, "[game] Designation 'Mine' on '" + short_rock + "'\n"},
      {[&] { return create_designation(w, "ana", rock, "Chop"); }, "[game] Designation 'Chop' on '" + short_rock + "'\n"},
      {[&] { return tag_leisure(w, "ana", rock, std::nullopt); },
       "[game] LeisureItem (quality 1) on '" + short_rock + "'\n"},
      {[&] { return tag_leisure(w, "bob", rock, 0.75); }, "[game] LeisureItem (quality 0.75) on '" + short_rock + "'\n"},
  };
  for (const Step& s : steps) {
    const std::string log = stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(s.run())); });
    EXPECT_EQ(log, s.log);
  }
  EXPECT_EQ(*w.ecs.get<Designated>(c.wild_rock), (Designated{DesignationKind::Chop, "ana"}));
  // bob may not designate on ana's island; a designation of his that a save holds stays his.
  EXPECT_EQ(create_designation(w, "bob", rock, "Mine").refusal().message, "Not your area");
  // Set directly through the world function, because bob's own order was just refused for the
  // area. This is the only way here to get a designation that belongs to him.
  world::designate_entity(w, c.wild_rock, DesignationKind::Chop, "bob");
  EXPECT_EQ(stderr_of([&] {
              EXPECT_EQ(create_designation(w, "ana", rock, "Mine").refusal().message, "Designated by another player");
            }),
            "");
  // The refused order left both the kind and the owner alone; ana's Mine did not overwrite bob's
  // Chop.
  EXPECT_EQ(*w.ecs.get<Designated>(c.wild_rock), (Designated{DesignationKind::Chop, "bob"}));
  EXPECT_EQ(w.ecs.get<LeisureItem>(c.wild_rock)->quality, 0.75);
  EXPECT_TRUE(w.dirty.contains(c.wild_rock));

  // The default quality, then untagging twice: the second time there is nothing to remove.
  stderr_of([&] { tag_leisure(w, "ana", c.id(c.ana_rock), std::nullopt); });
  EXPECT_EQ(w.ecs.get<LeisureItem>(c.ana_rock)->quality, 1.0);
  // The marks are cleared on each pass, so the second pass proves that untagging something
  // untagged still succeeds, logs and marks the entity as changed.
  for (int i = 0; i < 2; ++i) {
    w.dirty.clear();
    const std::string log = stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(untag_leisure(w, "ana", rock))); });
    EXPECT_EQ(log, "[game] LeisureItem removed from '" + short_rock + "'\n");
    EXPECT_FALSE(w.ecs.has<LeisureItem>(c.wild_rock));
    EXPECT_TRUE(w.dirty.contains(c.wild_rock));
  }
}

// The shortening counts characters, not bytes, so a letter of several bytes is never split.
TEST(ColonyOrdersTest, LogLinesShowTheFirstEightCharactersWithoutCuttingOne) {
  GameWorld w = orders_world();
  // Each letter takes two bytes, 18 in all. Eight letters are therefore 16 bytes, the length
  // expected below; cutting after eight bytes would leave only four letters.
  const std::string name = "\xc5\x9c\xc5\x9d\xc5\x9c\xc5\x9d\xc5\x9c\xc5\x9d\xc5\x9c\xc5\x9d\xc5\x9c";  // 9 letters
  const Entity faction = world::find_or_create_faction(w, name, name);
  // The faction entity is named by its own id here, and this makes the player of that name its
  // owner, so the order can act on it.
  w.ecs.insert(faction, Owner{name});
  const std::string log = stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(untag_leisure(w, name, name))); });
  EXPECT_EQ(log, "[game] LeisureItem removed from '" + name.substr(0, 16) + "'\n");
  const std::string short_log = stderr_of([&] { untag_leisure(w, "", "") ; });
  EXPECT_EQ(short_log, "") << "the empty id names nothing here";
}

// A player may queue the same recipe again, and each order adds one more entry. The planner's
// call, tested next, adds a recipe only once.
TEST(ColonyOrdersTest, QueueRecipeAppendsOnlyWhatTheWorkshopCanMake) {
  Colony c;
  GameWorld& w = c.world;
  for (int i = 0; i < 2; ++i) {
    const std::string log =
        stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(queue_recipe(w, "ana", c.id(c.ana_bench), "Plank"))); });
    EXPECT_EQ(log, "[game] Recipe 'Plank' queued\n");
  }
  EXPECT_EQ(w.ecs.get<WorkshopState>(c.ana_bench)->queue, (std::vector<std::string>{"Plank", "Plank"}));
  // queue_count on Workshop repeats the length of the queue kept in WorkshopState. Code that
  // changes one has to update the other.
  EXPECT_EQ(w.ecs.get<Workshop>(c.ana_bench)->queue_count, 2u);
  EXPECT_TRUE(w.dirty.contains(c.ana_bench));

  // A blueprint has no crafting state yet: accepted, and nothing changes.
  w.dirty.clear();
  // The order answers Done, yet without crafting state there is no queue to add to, so there is no
  // log line and no dirty mark either.
  const std::string log =
      stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(queue_recipe(w, "ana", c.id(c.ana_blueprint), "Plank"))); });
  EXPECT_EQ(log, "");
  EXPECT_FALSE(w.ecs.has<WorkshopState>(c.ana_blueprint));
  EXPECT_TRUE(w.dirty.empty());
}

// The planner's call takes the entity itself and no player, so there is no ownership check. Its
// bool tells whether the recipe was added.
TEST(ColonyOrdersTest, PlannerQueuesEachRecipeOnce) {
  Colony c;
  GameWorld& w = c.world;
  EXPECT_EQ(refusal(queue_recipe_on_workshop(w, c.ana_bench, "Nope")), "Unknown recipe 'Nope'");
  // Here the blueprint is refused outright, where the player's order accepts it and does nothing.
  EXPECT_EQ(refusal(queue_recipe_on_workshop(w, c.ana_blueprint, "Plank")), "Entity has no workshop state");
  EXPECT_TRUE(w.dirty.empty());

  EXPECT_EQ(queue_recipe_on_workshop(w, c.ana_bench, "Plank"), (Result<bool>(true)));
  w.dirty.clear();
  // "Plank" is already queued, so the answer is false and the queue keeps a single entry. The
  // marks were cleared just before, so the one checked next comes from this call.
  EXPECT_EQ(queue_recipe_on_workshop(w, c.ana_bench, "Plank"), (Result<bool>(false)));
  EXPECT_TRUE(w.dirty.contains(c.ana_bench)) << "marked changed also when nothing was added";
  // Accepted, although the player's order refuses "Bread" at this bench: the planner's call checks
  // that the recipe exists, not that this workshop can make it.
  EXPECT_EQ(queue_recipe_on_workshop(w, c.ana_bench, "Bread"), (Result<bool>(true)));
  EXPECT_EQ(w.ecs.get<WorkshopState>(c.ana_bench)->queue, (std::vector<std::string>{"Plank", "Bread"}));
  EXPECT_EQ(w.ecs.get<Workshop>(c.ana_bench)->queue_count, 2u);
}

// Values are capped at 5, so 9 is stored as 5 while 2 stays 2. The names are not checked, and
// "Dance" is stored like the others.
TEST(ColonyOrdersTest, WorkPreferencesAreCappedAndReplacedWhole) {
  Colony c;
  GameWorld& w = c.world;
  const std::string log = stderr_of([&] {
    EXPECT_TRUE(std::holds_alternative<Done>(
        set_work_preferences(w, "ana", c.id(c.ana_pawn), {{"Chop", 9}, {"Haul", 2}, {"Dance", 5}})));
  });
  EXPECT_EQ(log, "[game] WorkPreferences updated for '" + c.id(c.ana_pawn).substr(0, 8) + "'\n");
  const WorkPreferences& prefs = *w.ecs.get<WorkPreferences>(c.ana_pawn);
  EXPECT_EQ(prefs.preferences, (OrderedMap<std::string, std::uint32_t>{{"Chop", 5}, {"Haul", 2}, {"Dance", 5}}));
  // A kind of work that is not listed reads as 0 instead of failing.
  EXPECT_EQ(prefs.get("Mine"), 0u);
  EXPECT_TRUE(w.dirty.contains(c.ana_pawn));

  // An owned entity without preferences: accepted, nothing stored, still marked changed and logged.
  const std::string rock_log = stderr_of([&] {
    EXPECT_TRUE(std::holds_alternative<Done>(set_work_preferences(w, "ana", c.id(c.ana_rock), {{"Chop", 1}})));
  });
  EXPECT_FALSE(rock_log.empty());
  // The order updates preferences that are there and never adds the component, so a rock does not
  // turn into something with work preferences.
  EXPECT_FALSE(w.ecs.has<WorkPreferences>(c.ana_rock));
  EXPECT_TRUE(w.dirty.contains(c.ana_rock));
}

TEST(ColonyOrdersTest, WorkshopRadiusIsCappedAtFifty) {
  Colony c;
  GameWorld& w = c.world;
  // Both sides of the limit are covered: 50 is kept and 51 becomes 50. Zero is a valid radius and
  // is not raised, and the largest 32-bit value is capped like any other.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {0, 0}, {7, 7}, {50, 50}, {51, 50}, {200, 50}, {std::numeric_limits<std::uint32_t>::max(), 50}};
  for (const auto& [sent, stored] : cases) {
    const std::string log = stderr_of(
        [&] { EXPECT_TRUE(std::holds_alternative<Done>(update_workshop_radius(w, "ana", c.id(c.ana_bench), sent))); });
    // The cases run on one bench in turn, so each value must replace the one before it, as when 0
    // gives way to 7.
    EXPECT_EQ(w.ecs.get<Workshop>(c.ana_bench)->pickup_radius, stored) << sent;
    // The log shows the radius that was stored, not the one sent: sending 200 prints 50.
    EXPECT_EQ(log, "[game] Workshop '" + c.id(c.ana_bench).substr(0, 8) + "' pickup_radius set to " +
                       std::to_string(stored) + "\n");
  }
  EXPECT_TRUE(w.dirty.contains(c.ana_bench));
}

// Two orders that take something away. Resuming drops a component at once, while removing a zone
// only asks for the entity to be destroyed.
TEST(ColonyOrdersTest, ResumeLiftsTheSuspensionAndRemoveZoneDestroysTheZone) {
  Colony c;
  GameWorld& w = c.world;
  const std::string resume_log = stderr_of(
      [&] { EXPECT_TRUE(std::holds_alternative<Done>(resume_suspended_work(w, "ana", c.id(c.ana_rock)))); });
  // Resuming succeeds without a log line, so the dirty mark is the sign that something changed.
  EXPECT_EQ(resume_log, "");
  EXPECT_FALSE(w.ecs.has<SuspendedWorkOrder>(c.ana_rock));
  EXPECT_TRUE(w.dirty.contains(c.ana_rock));
  // The first call removed the component, so repeating the order is refused. Untagging a leisure
  // item, by contrast, can be repeated with success.
  EXPECT_EQ(refusal(resume_suspended_work(w, "ana", c.id(c.ana_rock))), "Nothing suspended here");

  const std::string zone_log =
      stderr_of([&] { EXPECT_TRUE(std::holds_alternative<Done>(remove_zone(w, "ana", c.id(c.ana_zone)))); });
  // The zone id is cut to eight characters while the player's name is shown in full. The id can
  // still be read here because the zone is only marked for destruction.
  EXPECT_EQ(zone_log, "[game] Zone '" + c.id(c.ana_zone).substr(0, 8) + "' removed by player 'ana'\n");
  EXPECT_TRUE(destroy_requested(w, c.ana_zone));
  // Both zones cover the same cells of the same area, so this shows that the zone was picked by
  // its id and not by its place.
  EXPECT_FALSE(destroy_requested(w, c.bob_zone));
}

}  // namespace colony_orders_test
}  // namespace ormela::orders
