#include "world/persistence/saved_references.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "../../support/stderr_capture.hpp"
#include "world/faction_member.hpp"
#include "world/job_model.hpp"
#include "world_fixture.hpp"

namespace ormela::world::persistence {
namespace saved_references_test {

// The saved forms of the live job data and tasks.
template <class T>
using Saved = world::SavedForm<T>;
namespace live_task = world::task;
namespace live_data = world::job_data;

using test::add;
using test::bare_world;
using world::Entity;

// Resolves the lists and answers the log lines written.
std::string resolve(world::GameWorld& world, DeferredReferences deferred) {
  testing_support::StderrCapture log;
  resolve_saved_references(world, std::move(deferred));
  return log.text();
}

TEST(SavedReferencesTest, ResolvedReferencesBecomeHandles) {
  world::GameWorld world = bare_world();
  const Entity pawn = add(world, "pawn", Pawn{});
  const Entity tree = add(world, "tree");
  const Entity banner = add(world, "banner");  // no Faction component: still a faction id
  const Entity empty_named = add(world, "");   // the faction of the player without a name

  DeferredReferences deferred;
  deferred.jobs.push_back({pawn, SavedJob{world::JobType::Chop, 3, Saved<live_data::TargetEntity>{"tree"},
                                          {"tree", "gone", "pawn", "tree"}}});
  deferred.tasks.push_back({pawn, SavedActiveTask{Saved<live_task::PickUp>{"pawn", 5, std::nullopt}, 9}});
  deferred.tasks.push_back({tree, SavedActiveTask{Saved<live_task::PickUp>{"pawn", 5, 2}, 1}});
  deferred.faction_members.push_back({pawn, "banner"});
  deferred.faction_members.push_back({tree, ""});
  EXPECT_EQ(resolve(world, std::move(deferred)), "");

  const world::Job* job = world.ecs.get<world::Job>(pawn);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->kind, world::JobType::Chop);
  EXPECT_EQ(job->state, 3u);
  EXPECT_EQ(job->data, world::JobData(world::job_data::TargetEntity{tree}));
  EXPECT_EQ(job->exclude, (std::unordered_set<Entity>{tree, pawn}));  // the unknown id left out silently
  // A task whose target is the entity itself; the cap absent or present as saved.
  EXPECT_EQ(*world.ecs.get<world::ActiveTask>(pawn),
            (world::ActiveTask{world::task::PickUp{pawn, 5, std::nullopt}, 9}));
  EXPECT_EQ(*world.ecs.get<world::ActiveTask>(tree), (world::ActiveTask{world::task::PickUp{pawn, 5, 2}, 1}));
  EXPECT_EQ(world.ecs.get<world::FactionMember>(pawn)->faction, banner);
  EXPECT_EQ(world.ecs.get<world::FactionMember>(tree)->faction, empty_named);
}

TEST(SavedReferencesTest, UnresolvedReferencesCostOnlyTheirComponentAndAreLoggedPassByPass) {
  world::GameWorld world = bare_world();
  const Entity a = add(world, "a", Pawn{});
  const Entity b = add(world, "b", Pawn{});
  add(world, "", Name{});  // an entity under the empty id: a job or task never resolves to it
  world.remove_entity_now(world.ecs.spawn());
  const Entity c = add(world, "c", Pawn{});  // a later generation of a reused slot
  const Entity d = add(world, "d", Pawn{});

  DeferredReferences deferred;
  deferred.faction_members.push_back({a, "no-such-faction"});
  deferred.tasks.push_back({a, SavedActiveTask{Saved<live_task::Melee>{"", 2}, 1}});
  deferred.tasks.push_back({b, SavedActiveTask{Saved<live_task::Wait>{4}, 2}});  // no target: always loaded
  deferred.jobs.push_back({b, SavedJob{world::JobType::Craft, 1, Saved<live_data::CraftJob>{"gone", "plank"}, {}}});
  deferred.jobs.push_back({a, SavedJob{world::JobType::Eat, 0, Saved<live_data::TargetEntity>{""}, {}}});
  deferred.jobs.push_back(
      {c, SavedJob{world::JobType::MoveCommand, 0, Saved<live_data::MoveCommand>{1, 2, "no-map"}, {}}});
  deferred.jobs.push_back({d, SavedJob{}});  // None data
  deferred.tasks.push_back({c, SavedActiveTask{Saved<live_task::Deliver>{"gone", 3}, 0}});

  const std::string log = resolve(world, std::move(deferred));
  const std::string ha = world::to_string(a);
  const std::string hb = world::to_string(b);
  const std::string hc = world::to_string(c);
  EXPECT_EQ(hc.substr(hc.find('v')), "v1");
  EXPECT_EQ(log, "[load] Dropping job for entity " + hb + ": target entity not found\n" +
                     "[load] Dropping job for entity " + ha + ": target entity not found\n" +
                     "[load] Dropping active task for entity " + ha + ": target entity not found\n" +
                     "[load] Dropping active task for entity " + hc + ": target entity not found\n" +
                     "[load] Dropping FactionMember for entity " + ha + ": faction 'no-such-faction' not found\n");
  EXPECT_FALSE(world.ecs.has<world::Job>(a));
  EXPECT_FALSE(world.ecs.has<world::ActiveTask>(a));
  EXPECT_FALSE(world.ecs.has<world::FactionMember>(a));
  EXPECT_TRUE(world.ecs.has<Pawn>(a));
  EXPECT_FALSE(world.ecs.has<world::Job>(b));
  EXPECT_EQ(*world.ecs.get<world::ActiveTask>(b), (world::ActiveTask{world::task::Wait{4}, 2}));
  // Jobs on None and MoveCommand always load, whatever their area.
  EXPECT_EQ(world.ecs.get<world::Job>(c)->kind, world::JobType::MoveCommand);
  EXPECT_FALSE(world.ecs.has<world::ActiveTask>(c));
  EXPECT_EQ(world.ecs.get<world::Job>(d)->data, world::JobData(world::job_data::None{}));
}

}  // namespace saved_references_test
}  // namespace ormela::world::persistence
