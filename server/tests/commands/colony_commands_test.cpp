// A player's orders about single entities, sent through the real command dispatch.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dispatch_session.hpp"
#include "world/job_model.hpp"
#include "orders/actions.hpp"
#include "world/designation.hpp"

namespace ormela::server::commands {
namespace colony_commands_test {

using namespace testing;
using world::Entity;

// One world for the orders below, with things of ana's, of bob's and of nobody's side by side on
// row 1. The Session base is built first, so world is ready when the member initialisers place
// entities, and these run in the order of declaration. What they place stands at column 2 or
// further right, clear of the 2 by 2 zone at (0, 0).
struct Colony : Session {
  Entity bob_colonist = place(world, "Colonist", 2, 1, "bob");
  Entity wild_rock = place(world, "Rock", 3, 1);
  Entity bench = place(world, "Bench", 4, 1, "ana");
  Entity log = place(world, "Log", 6, 1);
  Entity bob_rock = place(world, "Rock", 7, 1);
  Entity bob_bench = place(world, "Bench", 5, 1, "bob");
  // The zone is made by the order function itself, for ana's faction, which is created here if
  // need be. The entity is then found through the returned id, and value() throws if there is
  // none.
  Entity zone = world.entity_by_id(orders::create_faction_zone(
                                       world, world::find_or_create_faction(world, "ana", "ana"), kArea, 0, 0, 2,
                                       2, ZoneType::Haul))
                    .value();

  Colony() {
    // Rocks can be mined here; nothing else of the fixture takes a designation but a Haul of logs.
    world.registry.entities.at("Rock").mineable = registry::MineableDef{5};
    world.registry.entities.at("Log").haulable = true;
    // The rock itself has no owner. That lets ana's later request pass the ownership check and
    // reach the one for a designation held by someone else.
    world::designate_entity(world, bob_rock, DesignationKind::Mine, "bob");
    // Both benches get a suspended order, so that ana can resume hers and is refused at bob's with
    // something there to resume.
    world.ecs.insert(bench, SuspendedWorkOrder{3, "No Log"});
    world.ecs.insert(bob_bench, SuspendedWorkOrder{3, "No Log"});
    // Drops the change marks left by the setup, so that the requests start without them.
    world.dirty.clear();
  }
};

// `count` distinct work kinds, each named in `name_bytes` bytes.
WorkPriorityMap preference_map(std::size_t count, std::size_t name_bytes) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    // The number is filled up with 'k' to the wanted length: 7 at 64 bytes becomes "7" followed by
    // 63 times 'k'.
    name.resize(name_bytes, 'k');
    entries.emplace_back(std::move(name), 1);
  }
  return WorkPriorityMap::from_distinct(std::move(entries));
}

TEST(ColonyCommandsTest, DesignationsOnAnotherPlayersOrAComputerFactionsIslandAreRefused) {
  // A subscriber designating a victim's trees and rocks for itself would lock them away from the
  // victim's own orders for good; the earlier checks still answer first.
  Colony s;
  world::GameWorld& w = s.world;
  w.cartographer.create_map("map_npc:goblins", kMapSide, kMapSide);
  w.cartographer.set_owner("map_npc:goblins", "npc:goblins");
  w.cartographer.create_map("wilds", kMapSide, kMapSide);
  // Rocks without an owner pass the ownership check on the target, so their refusal must come from
  // the owner of the map they lie on.
  const Entity bobs_island_rock = place(w, "Rock", 2, 2, std::nullopt, kBobArea);
  const Entity bobs_colonist = place(w, "Colonist", 3, 2, "bob", kBobArea);
  const Entity camp_rock = place(w, "Rock", 2, 2, std::nullopt, "map_npc:goblins");
  // Not the fixture's rock of the same name, which lies on an owned map: this one is on a map
  // without an owner, where ana may designate.
  const Entity wild_rock = place(w, "Rock", 2, 2, std::nullopt, "wilds");
  struct Case {
    std::string what;
    std::uint64_t conn;
    Entity target;
    std::string kind;
    std::vector<ServerMessage> reply;
  };
  // The order of the checks shows in the cases where two would fail. Bob's colonist cannot take a
  // Haul and stands on bob's island, yet the reply names the target's owner. Lower-case "mine" and
  // Chop on a rock are refused for the kind although the island is closed to ana as well. The
  // map's owner is thus looked at after all of these.
  const std::vector<Case> cases = {
      {"a rock on bob's island", kAna, bobs_island_rock, "Mine", error("Not your area")},
      {"a rock on a computer faction's island", kAna, camp_rock, "Mine", error("Not your area")},
      {"bob's colonist: ownership is checked first", kAna, bobs_colonist, "Haul", error("Not owner of target entity")},
      {"an unknown kind is checked first", kAna, bobs_island_rock, "mine", error("Unknown designation kind 'mine'")},
      {"a kind the target cannot take is checked first", kAna, bobs_island_rock, "Chop",
       error("Cannot designate 'Chop' on this entity")},
      {"a rock on a map nobody owns", kAna, wild_rock, "Mine", no_reply()},
  };
  for (const Case& c : cases) {
    // A refused request must leave the target as it was. Accepted ones are left out of the
    // comparison because they may add a designation.
    const bool designated_before = w.ecs.has<Designated>(c.target);
    EXPECT_EQ(s.request(c.conn, client::CreateDesignation{s.id(c.target), c.kind}), c.reply) << c.what;
    if (!c.reply.empty()) {
      EXPECT_EQ(w.ecs.has<Designated>(c.target), designated_before) << c.what;
    }
  }
  EXPECT_EQ(w.ecs.get<Designated>(wild_rock)->owner_id, "ana");

  // bob, on his own island, still designates what lies there.
  s.send(kNoName, client::Connect{"bob"});
  // Takes the replies to Connect out of the way, so that the next request is compared with its own
  // reply alone.
  s.replies(kNoName);
  EXPECT_EQ(s.request(kNoName, client::CreateDesignation{s.id(bobs_island_rock), "Mine"}), no_reply());
  EXPECT_EQ(w.ecs.get<Designated>(bobs_island_rock)->owner_id, "bob");
}

// Runs one session through a long list of requests in which later cases build on earlier ones. The
// bench already has one recipe queued when the unknown recipe is tried, and the second resume is
// refused because the first took the suspended order away.
TEST(ColonyCommandsTest, EachCommandAnswersNothingOnSuccessAndItsTextOnRefusal) {
  Colony s;
  // Both limits are tried from either side: 64 entries with names of 64 bytes pass, while 65
  // entries or a name of 65 bytes do not. After each refusal the colonist still has 64 entries, so
  // a refused map replaces nothing, not even the one-entry map with the long name.
  const std::string too_many_preferences = "Too many work preferences (at most 64 entries of at most 64 bytes)";
  const std::string mine = s.id(s.ana_colonist);
  const std::string theirs = s.id(s.bob_colonist);
  const std::string rock = s.id(s.wild_rock);
  const std::string bench = s.id(s.bench);
  const std::string bob_bench = s.id(s.bob_bench);
  const std::string zone = s.id(s.zone);
  world::GameWorld& w = s.world;
  using Check = std::function<bool()>;
  const Check nothing = [] { return true; };

  struct Case {
    std::string what;
    std::uint64_t conn;
    ClientMessage message;
    std::vector<ServerMessage> reply;
    // Runs straight after its own request. The lambdas hold s and w by reference, so they see the
    // world at that moment, not as it was when the table was built.
    Check effect;
  };
  // Keep the order: several effects follow a pointer to a component that an earlier case added,
  // such as the Designated of the wild rock, and would follow null without it. A radius of 99 is
  // not refused but stored as 50. Leisure without a quality gets 1.0, while infinity is refused
  // and leaves that 1.0 in place.
  const std::vector<Case> cases = {
      {"move", kAna, client::Move{mine, 4, 5, "anywhere"}, no_reply(),
       [&] {
         // get gives null for a colonist without a job, so the pointer is tested before its data
         // is read. The area name goes into the job as sent, here "anywhere".
         const auto* job = w.ecs.get<world::Job>(s.ana_colonist);
         return job != nullptr && job->data == world::JobData{world::job_data::MoveCommand{4, 5, "anywhere"}};
       }},
      {"move another's colonist", kAna, client::Move{theirs, 4, 5, ""}, error("You don't own that entity"),
       [&] { return !w.ecs.has<world::Job>(s.bob_colonist); }},
      {"move before Connect", kNoName, client::Move{mine, 0, 0, ""}, error("You don't own that entity"), nothing},
      {"move a ghost", kAna, client::Move{"ghost", 0, 0, ""}, error("Entity not found"), nothing},
      {"designate a wild rock", kAna, client::CreateDesignation{rock, "Mine"}, no_reply(),
       [&] { return w.ecs.get<Designated>(s.wild_rock)->owner_id == "ana"; }},
      {"designate a wild rock on another's island", kNoName, client::CreateDesignation{rock, "Mine"},
       error("Not your area"), [&] { return w.ecs.get<Designated>(s.wild_rock)->owner_id == "ana"; }},
      {"designate another's", kAna, client::CreateDesignation{theirs, "Haul"}, error("Not owner of target entity"),
       nothing},
      {"designate with a lower-case kind", kAna, client::CreateDesignation{rock, "haul"},
       error("Unknown designation kind 'haul'"), nothing},
      // A kind the target cannot take is refused: a completion would destroy or change it.
      {"chop one's own colonist", kAna, client::CreateDesignation{mine, "Chop"},
       error("Cannot designate 'Chop' on this entity"), [&] { return !w.ecs.has<Designated>(s.ana_colonist); }},
      {"haul one's own colonist", kAna, client::CreateDesignation{mine, "Haul"},
       error("Cannot designate 'Haul' on this entity"), [&] { return !w.ecs.has<Designated>(s.ana_colonist); }},
      {"chop a rock", kAna, client::CreateDesignation{rock, "Chop"}, error("Cannot designate 'Chop' on this entity"),
       [&] { return w.ecs.get<Designated>(s.wild_rock)->kind == DesignationKind::Mine; }},
      {"harvest a rock", kAna, client::CreateDesignation{rock, "Harvest"},
       error("Cannot designate 'Harvest' on this entity"), nothing},
      {"mine a log", kAna, client::CreateDesignation{s.id(s.log), "Mine"}, error("Cannot designate 'Mine' on this entity"),
       [&] { return !w.ecs.has<Designated>(s.log); }},
      {"haul a log", kAna, client::CreateDesignation{s.id(s.log), "Haul"}, no_reply(),
       [&] { return w.ecs.get<Designated>(s.log)->owner_id == "ana"; }},
      // Another player's designation stays theirs; one's own may be changed.
      {"take over another player's designation", kAna, client::CreateDesignation{s.id(s.bob_rock), "Mine"},
       error("Designated by another player"), [&] { return w.ecs.get<Designated>(s.bob_rock)->owner_id == "bob"; }},
      {"designate one's own again", kAna, client::CreateDesignation{s.id(s.log), "Haul"}, no_reply(),
       [&] { return w.ecs.get<Designated>(s.log)->owner_id == "ana"; }},
      {"tag leisure", kAna, client::TagLeisure{rock, std::nullopt}, no_reply(),
       [&] { return w.ecs.get<LeisureItem>(s.wild_rock)->quality == 1.0; }},
      {"tag leisure with infinity", kAna, client::TagLeisure{rock, std::numeric_limits<double>::infinity()},
       error("Leisure quality must be a finite number"),
       [&] { return w.ecs.get<LeisureItem>(s.wild_rock)->quality == 1.0; }},
      {"tag another's", kAna, client::TagLeisure{theirs, 2.0}, error("Not owner of target entity"), nothing},
      {"untag", kAna, client::UntagLeisure{rock}, no_reply(), [&] { return !w.ecs.has<LeisureItem>(s.wild_rock); }},
      {"untag a ghost", kAna, client::UntagLeisure{"ghost"}, error("Entity not found"), nothing},
      {"queue", kAna, client::QueueRecipe{bench, "Plank"}, no_reply(),
       [&] { return w.ecs.get<Workshop>(s.bench)->queue_count == 1; }},
      {"queue an unknown recipe", kAna, client::QueueRecipe{bench, "Cake"}, error("Unknown recipe 'Cake'"),
       [&] { return w.ecs.get<Workshop>(s.bench)->queue_count == 1; }},
      {"queue what the bench cannot make", kAna, client::QueueRecipe{bench, "Bread"},
       error("Recipe 'Bread' cannot be made at this workshop"), nothing},
      {"queue at another's", kAna, client::QueueRecipe{bob_bench, "Plank"}, error("Not your workshop"), nothing},
      {"queue at a ghost", kAna, client::QueueRecipe{"ghost", "Plank"}, error("Workshop not found"), nothing},
      {"preferences", kAna, client::SetWorkPreferences{mine, {{"Chop", 7}}}, no_reply(),
       [&] {
         // Compares the whole map, so the 7 must have become 5 and no other preference may stand
         // beside Chop.
         return w.ecs.get<WorkPreferences>(s.ana_colonist)->preferences ==
                OrderedMap<std::string, std::uint32_t>{{"Chop", 5}};
       }},
      {"preferences of another's", kAna, client::SetWorkPreferences{theirs, {}}, error("You don't own that entity"),
       nothing},
      {"preferences at the size limits", kAna, client::SetWorkPreferences{mine, preference_map(64, 64)}, no_reply(),
       [&] { return w.ecs.get<WorkPreferences>(s.ana_colonist)->preferences.size() == 64; }},
      {"too many preferences", kAna, client::SetWorkPreferences{mine, preference_map(65, 1)},
       error(too_many_preferences), [&] { return w.ecs.get<WorkPreferences>(s.ana_colonist)->preferences.size() == 64; }},
      {"a preference name too long", kAna, client::SetWorkPreferences{mine, preference_map(1, 65)},
       error(too_many_preferences), [&] { return w.ecs.get<WorkPreferences>(s.ana_colonist)->preferences.size() == 64; }},
      // Over the limits is refused before anything else is looked at.
      {"too many preferences for another's", kAna, client::SetWorkPreferences{theirs, preference_map(65, 1)},
       error(too_many_preferences), nothing},
      {"radius", kAna, client::UpdateWorkshopRadius{bench, 99}, no_reply(),
       [&] { return w.ecs.get<Workshop>(s.bench)->pickup_radius == 50; }},
      {"radius of a colonist", kAna, client::UpdateWorkshopRadius{mine, 3}, error("Not a workshop"), nothing},
      {"radius of another's", kAna, client::UpdateWorkshopRadius{bob_bench, 3}, error("Not your workshop"), nothing},
      {"resume another's", kAna, client::ResumeSuspendedWork{bob_bench}, error("Not your work order"),
       [&] { return w.ecs.has<SuspendedWorkOrder>(s.bob_bench); }},
      {"resume", kAna, client::ResumeSuspendedWork{bench}, no_reply(),
       [&] { return !w.ecs.has<SuspendedWorkOrder>(s.bench); }},
      {"resume again", kAna, client::ResumeSuspendedWork{bench}, error("Nothing suspended here"), nothing},
      {"remove a colonist as a zone", kAna, client::RemoveZone{mine}, error("Not a zone"), nothing},
      {"remove the zone before Connect", kNoName, client::RemoveZone{zone}, error("Not your zone"), nothing},
      {"remove the zone", kAna, client::RemoveZone{zone}, no_reply(),
       [&] { return w.destroy_list().size() == 1 && w.destroy_list()[0].entity == s.zone; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.request(c.conn, c.message), c.reply) << c.what;
    EXPECT_TRUE(c.effect()) << c.what;
  }
  // Each request has already taken its own replies, so anything found here was sent late or to the
  // wrong connection.
  EXPECT_TRUE(s.replies(kAna).empty());
  EXPECT_TRUE(s.replies(kNoName).empty()) << "replies go to the requesting connection only";
}

}  // namespace colony_commands_test
}  // namespace ormela::server::commands
