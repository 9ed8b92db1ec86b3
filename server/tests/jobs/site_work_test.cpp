/*
 * Steps construction and planting jobs by hand and compares the action each step answers with. No
 * task is carried out here: the test itself moves the pawn, rewrites the needed rows and sets the
 * progress that a finished task would have left behind, so the order of those edits between steps
 * matters. A job goes from state 0 to 1 (at the material), 2 (picked up), 3 (at the site) and 4
 * (delivered), from where the rows are read again; with nothing missing it goes through 10 to the
 * work and 11. Most tests run the same expectations for both kinds of site, which keeps the two in
 * step.
 */
#include "jobs/site_work.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../support/planner_world.hpp"
#include "jobs/construct.hpp"
#include "jobs/job_system.hpp"
#include "jobs/plant.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace site_work_test {

using world::Entity;
using world::Job;
using world::JobAction;
using world::JobType;
using world::Task;
namespace job_action = world::job_action;
namespace job_data = world::job_data;
namespace task = world::task;

using site_work::SiteKind;

using Rows = std::vector<MaterialCount>;

// Keeps the order of the list, which matters: the first row's material is the one fetched first.
Rows rows(std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
  Rows out;
  for (const auto& [kind, count] : list) out.emplace_back(EntityType(kind), count);
  return out;
}

// A pawn at (2, 10) of a 30 by 30 map and a 1 by 1 site at (10, 10), a blueprint or a planting site.
struct SiteWorld : testing::PlannerWorld {
  SiteKind kind;
  Entity pawn;
  Entity site;

  // The same rows go into two records: the progress record, which says what is still missing and
  // changes with deliveries, and the definition, which also holds the work required. With no rows
  // given, the site lacks nothing and can be worked at once.
  explicit SiteWorld(SiteKind k, const Rows& needed = {}, double work_required = 100.0)
      : PlannerWorld({{"map_a", 30, 30}}), kind(k) {
    pawn = world.spawn_raw(Position{2, 10, "map_a"}, Pawn{}, Inventory{{}, 10}).first;
    if (kind == SiteKind::Construction) {
      site = world.spawn_raw(Position{10, 10, "map_a"}, UnderConstruction{0.0, needed},
                             Buildable{needed, work_required, false, {}, {}, {}, false})
                 .first;
    } else {
      site = world.spawn_raw(Position{10, 10, "map_a"}, BeingPlanted{0.0, needed}, Plantable{needed, work_required})
                 .first;
    }
  }

  // The job carries its own copy of the rows, separate from the site's record, so a test can let
  // the two differ. Passing a state starts the job in the middle without playing the steps before
  // it.
  Job job(const Rows& needs, std::uint32_t state = 0) const {
    if (kind == SiteKind::Construction) return Job{JobType::Construct, state, job_data::Construction{site, needs}, {}};
    return Job{JobType::Plant, state, job_data::Planting{site, needs}, {}};
  }
  // Changes the job passed in: its state, and at times its rows, move on with every call that
  // chooses something new.
  JobAction step(Job& job) {
    return kind == SiteKind::Construction ? construct::fsm(world, pawn, job) : plant::fsm(world, pawn, job);
  }
  // Asks what the job does when the task it chose could not begin. An empty answer means the job
  // has no rule of its own for it.
  std::optional<JobAction> failed(Job& job, const Task& task) {
    return kind == SiteKind::Construction ? construct::on_start_failed(world, pawn, job, task)
                                          : plant::on_start_failed(world, pawn, job, task);
  }

  // An item lying on the map; a count of 0 leaves it without stack.
  Entity item(const char* kind_name, std::int32_t x, std::int32_t y, std::uint32_t count) {
    const Entity e = world.spawn_raw(Position{x, y, "map_a"}, EntityType(kind_name)).first;
    // Without a stack the item counts as a single unit, which differs from a stack with a count of
    // 0.
    if (count > 0) world.ecs.insert(e, ItemStack{count, 10});
    return e;
  }
  // An item in the pawn's hands.
  void carry(const char* kind_name, std::uint32_t count) {
    // Created without a position, so it is not found on the map, and known to the pawn by its id.
    // Unlike `item`, a count of 0 here makes a real but empty stack.
    const std::string id = world.create_entity(EntityType(kind_name), ItemStack{count, 10}).second;
    world.ecs.get<Inventory>(pawn)->items.push_back(id);
  }
  // Does what a delivery would do to the site. The job's own rows stay as they were until its next
  // step in state 4 reads the site again.
  void set_needed(const Rows& needed) {
    if (kind == SiteKind::Construction) {
      world.ecs.get<UnderConstruction>(site)->needed = needed;
    } else {
      world.ecs.get<BeingPlanted>(site)->needed = needed;
    }
  }
  // Sets the progress directly, past the required amount if a test asks for it.
  void set_work_done(double done) {
    if (kind == SiteKind::Construction) {
      world.ecs.get<UnderConstruction>(site)->work_done = done;
    } else {
      world.ecs.get<BeingPlanted>(site)->work_done = done;
    }
  }
  Task work(std::uint32_t ticks) const {
    if (kind == SiteKind::Construction) return task::Build{site, ticks};
    return task::Plant{site, ticks};
  }
  const char* name() const { return kind == SiteKind::Construction ? "construct" : "plant"; }
};

JobAction start(Task task) { return job_action::Start{std::move(task)}; }
JobAction move_to(std::int32_t x, std::int32_t y) { return start(task::MoveTo{x, y, "map_a"}); }

const SiteKind kKinds[] = {SiteKind::Construction, SiteKind::Planting};

// Plays one job from the first walk to the end, with two materials. The site is at (10,10) and the
// pawn begins at (2,10), so the cells walked to lie on the pawn's side of the target: (4,10) for
// planks at (5,10).
TEST(SiteWorkTest, TheMaterialsAreFetchedRowByRowThenTheSiteIsWorked) {
  for (const SiteKind kind : kKinds) {
    const Rows needed = rows({{"Plank", 3}, {"Stone", 2}});
    SiteWorld w(kind, needed, 100.0);
    const Entity planks = w.item("Plank", 5, 10, 10);
    const Entity stone = w.item("Stone", 6, 14, 5);
    Job job = w.job(needed);

    EXPECT_EQ(w.step(job), move_to(4, 10)) << w.name() << ": next to the planks";
    EXPECT_EQ(job.state, 1u);
    // Puts the pawn where the walk would have ended. Without this the next step would find the
    // item out of reach and answer with another walk instead of the pick-up.
    w.world.set_position(w.pawn, Position{4, 10, "map_a"});
    // The stack holds 10 and the row needs 3, so 3 are taken.
    EXPECT_EQ(w.step(job), start(task::PickUp{planks, 6, 3})) << w.name() << ": as many as the row needs";
    EXPECT_EQ(w.step(job), move_to(9, 10)) << w.name() << ": next to the site";
    EXPECT_EQ(job.state, 3u);
    w.world.set_position(w.pawn, Position{9, 10, "map_a"});
    EXPECT_EQ(w.step(job), start(task::Deliver{w.site, 8})) << w.name();
    EXPECT_EQ(job.state, 4u);

    // The delivery emptied the first row: the rows are read again and the next material fetched.
    w.set_needed(rows({{"Plank", 0}, {"Stone", 2}}));
    EXPECT_EQ(w.step(job), move_to(7, 13)) << w.name() << ": next to the stone";
    EXPECT_EQ(job.state, 1u);
    // The row that fell to 0 is dropped from the job and not kept as an empty one, which makes
    // Stone the first row and so the next material.
    EXPECT_EQ(job.data, w.job(rows({{"Stone", 2}})).data) << w.name() << ": the job's rows follow the site";
    w.world.set_position(w.pawn, Position{7, 13, "map_a"});
    EXPECT_EQ(w.step(job), start(task::PickUp{stone, 6, 2})) << w.name();
    // From (7,13) the nearest cell touching the site is the diagonal one, (9,11).
    EXPECT_EQ(w.step(job), move_to(9, 11)) << w.name();
    // The pawn still stands at (7,13), yet the delivery is chosen: this step goes by the state and
    // does not look at the position. A delivery begun too far away is dealt with by the
    // start-failed rule tested below.
    EXPECT_EQ(w.step(job), start(task::Deliver{w.site, 8})) << w.name();

    // Nothing missing any more: next to the site, then the work the site still lacks.
    w.set_needed(rows({{"Plank", 0}, {"Stone", 0}}));
    w.set_work_done(37.5);
    // Asked for again because the pawn was not moved after the last walk; a cell next to the site
    // is sought from wherever it stands.
    EXPECT_EQ(w.step(job), move_to(9, 11)) << w.name();
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(w.step(job), start(w.work(62))) << w.name() << ": 100 - 37.5, truncated";
    EXPECT_EQ(job.state, 11u);
    EXPECT_EQ(w.step(job), JobAction(job_action::Finished{})) << w.name();
  }
}

// A table of single steps, each on a fresh world with the pawn at (4,10). In state 0 carried
// material can send the pawn straight to the site; in state 1 it is about to pick up. A step that
// ends in Blocked or Finished leaves the state as it was.
TEST(SiteWorkTest, WhatTheFirstStepsChooseFromTheItemsOnTheMapAndInTheHands) {
  struct Case {
    const char* name;
    Rows needs;
    std::uint32_t state;
    std::vector<std::pair<const char*, std::uint32_t>> lying;   // at (5, 10), (5, 12), ... (0: no stack)
    std::vector<std::pair<const char*, std::uint32_t>> carried;
    // A function rather than a value, because the expected actions name entities that exist just
    // after the world of the case has been built. The lambdas capture nothing, so they convert to
    // plain function pointers.
    JobAction (*expected)(const SiteWorld&, const std::vector<Entity>& items);
    std::uint32_t state_after;
  };
  const std::vector<Case> cases = {
      {"a stack smaller than the row is taken whole", rows({{"A", 3}}), 1, {{"A", 2}}, {},
       [](const SiteWorld&, const std::vector<Entity>& items) { return start(task::PickUp{items[0], 6, 2}); }, 2},
      {"an item without stack counts as one", rows({{"A", 3}}), 1, {{"A", 0}}, {},
       [](const SiteWorld&, const std::vector<Entity>& items) { return start(task::PickUp{items[0], 6, 1}); }, 2},
      {"the nearest item of the material", rows({{"A", 3}}), 1, {{"A", 4}, {"A", 4}}, {},
       [](const SiteWorld&, const std::vector<Entity>& items) { return start(task::PickUp{items[0], 6, 3}); }, 2},
      {"carried material goes straight to the site", rows({{"A", 3}}), 0, {{"A", 4}}, {{"A", 1}},
       [](const SiteWorld&, const std::vector<Entity>&) { return move_to(9, 10); }, 2},
      {"carried material once the map has none left", rows({{"A", 3}}), 1, {}, {{"A", 1}},
       [](const SiteWorld&, const std::vector<Entity>&) { return move_to(9, 10); }, 2},
      {"an empty carried stack is no material", rows({{"A", 3}}), 0, {}, {{"A", 0}},
       [](const SiteWorld& w, const std::vector<Entity>&) { return JobAction(job_action::Blocked{"Missing A", w.site}); },
       0},
      {"only the first row's material is fetched", rows({{"A", 3}, {"B", 1}}), 0, {{"B", 1}}, {},
       [](const SiteWorld& w, const std::vector<Entity>&) { return JobAction(job_action::Blocked{"Missing A", w.site}); },
       0},
      {"carried material of a later row goes straight to the site", rows({{"A", 3}, {"B", 1}}), 0, {{"B", 1}},
       {{"B", 1}}, [](const SiteWorld&, const std::vector<Entity>&) { return move_to(9, 10); }, 2},
      {"carried material the site does not need is no shortcut", rows({{"A", 3}}), 0, {}, {{"B", 1}},
       [](const SiteWorld& w, const std::vector<Entity>&) { return JobAction(job_action::Blocked{"Missing A", w.site}); },
       0},
      {"the nearest item lies away (the one walked to is gone): walked to first", rows({{"A", 3}}), 1,
       {{"B", 1}, {"A", 4}}, {}, [](const SiteWorld&, const std::vector<Entity>&) { return move_to(4, 11); }, 1},
      {"nothing of it anywhere", rows({{"A", 3}}), 1, {{"B", 5}}, {},
       [](const SiteWorld& w, const std::vector<Entity>&) { return JobAction(job_action::Blocked{"Missing A", w.site}); },
       1},
      {"no rows: straight to the site", {}, 0, {{"A", 5}}, {},
       [](const SiteWorld&, const std::vector<Entity>&) { return move_to(9, 10); }, 10},
      {"a state never set", rows({{"A", 3}}), 7, {{"A", 5}}, {},
       [](const SiteWorld&, const std::vector<Entity>&) { return JobAction(job_action::Finished{}); }, 7},
  };
  for (const SiteKind kind : kKinds) {
    for (const Case& c : cases) {
      SiteWorld w(kind, c.needs);
      std::vector<Entity> items;
      std::int32_t y = 10;
      // The first stack lies at (5,10), beside the pawn, and each further one two rows lower. A
      // second stack at (5,12) is therefore out of reach from (4,10) and needs a walk to (4,11)
      // first.
      for (const auto& [name, count] : c.lying) {
        items.push_back(w.item(name, 5, y, count));
        y += 2;
      }
      for (const auto& [name, count] : c.carried) w.carry(name, count);
      // Where a walk to the first stack ends: next to it, two cells from the second.
      w.world.set_position(w.pawn, Position{4, 10, "map_a"});
      Job job = w.job(c.needs, c.state);
      // Built before the comparison from the same world the step runs on, so the entity handles in
      // both actions match.
      EXPECT_EQ(w.step(job), c.expected(w, items)) << w.name() << ": " << c.name;
      EXPECT_EQ(job.state, c.state_after) << w.name() << ": " << c.name;
    }
  }
}

// With the material in hand, the step in state 0 joins the job at state 2, the state a pick-up
// leaves it in. That state chooses the walk to the site by itself, so the same walk comes twice
// before the delivery.
TEST(SiteWorkTest, CarriedStockIsWalkedToTheSiteTwiceThenDelivered) {
  for (const SiteKind kind : kKinds) {
    SiteWorld w(kind, rows({{"A", 2}}));
    w.carry("A", 2);
    Job job = w.job(rows({{"A", 2}}));
    EXPECT_EQ(w.step(job), move_to(9, 10)) << w.name();
    EXPECT_EQ(job.state, 2u);
    EXPECT_EQ(w.step(job), move_to(9, 10)) << w.name() << ": the same tile again";
    EXPECT_EQ(job.state, 3u);
    EXPECT_EQ(w.step(job), start(task::Deliver{w.site, 8})) << w.name();
  }
}

// The duration is the required work less the work done, cut down to whole ticks and kept between 1
// and the largest 32-bit number. So 100 - 150 gives 1 instead of a negative number, and 1e12 gives
// 4294967295 instead of wrapping round.
TEST(SiteWorkTest, TheWorkLastsWhatTheSiteStillLacksAtLeastOneTick) {
  struct Case {
    const char* name;
    double required;
    double done;
    bool drop_requirement;
    std::uint32_t ticks;
  };
  const std::vector<Case> cases = {
      {"what is left, truncated", 100.0, 37.5, false, 62},
      {"work already done: one tick", 100.0, 150.0, false, 1},
      {"no requirement record: the default", 100.0, 0.0, true, 60},
      {"more than 32 bits hold", 1e12, 0.0, false, 4294967295u},
  };
  for (const SiteKind kind : kKinds) {
    for (const Case& c : cases) {
      SiteWorld w(kind, {}, c.required);
      w.set_work_done(c.done);
      if (c.drop_requirement) {
        // Removes both definitions so that the same lines serve either kind of site; a given site
        // has just one of them.
        w.world.ecs.remove<Buildable>(w.site);
        w.world.ecs.remove<Plantable>(w.site);
      }
      // Starts in state 10, where the walk to the site is behind the job, so the first step
      // already answers with the work.
      Job job = w.job({}, 10);
      EXPECT_EQ(w.step(job), start(w.work(c.ticks))) << w.name() << ": " << c.name;
      EXPECT_EQ(job.state, 11u);
    }
  }
}

TEST(SiteWorkTest, ASiteWithoutPositionOrProgressRecord) {
  for (const SiteKind kind : kKinds) {
    SiteWorld w(kind, rows({{"A", 2}}));
    w.item("A", 5, 10, 5);

    // Without its progress record the rows stay as they were after a delivery.
    Job kept = w.job(rows({{"A", 2}}), 4);
    // The site keeps its position for now, so this part tests the lack of the progress record
    // alone. With nothing to read the rows from, the job goes on with the ones it has and fetches
    // A again.
    w.world.ecs.remove<UnderConstruction>(w.site);
    w.world.ecs.remove<BeingPlanted>(w.site);
    EXPECT_EQ(w.step(kept), move_to(4, 10)) << w.name();
    EXPECT_EQ(kept.data, w.job(rows({{"A", 2}})).data) << w.name();

    // From here on the site has no position either. A step that has to walk to it can only end the
    // job, whether it comes from empty rows, from state 2 or from state 4.
    w.world.clear_position(w.site);
    Job empty = w.job({});
    EXPECT_EQ(w.step(empty), JobAction(job_action::Finished{})) << w.name() << ": no rows, no site to walk to";
    Job carrying = w.job(rows({{"A", 2}}), 2);
    EXPECT_EQ(w.step(carrying), JobAction(job_action::Finished{})) << w.name();
    Job after = w.job({}, 4);
    EXPECT_EQ(w.step(after), JobAction(job_action::Finished{})) << w.name();
    w.carry("A", 1);
    Job shortcut = w.job(rows({{"A", 2}}));
    // In state 0 the carried A would normally send the pawn straight to the site. As there is no
    // cell to send it to, the step falls back to looking for material and picks the stack at
    // (5,10).
    EXPECT_EQ(w.step(shortcut), move_to(4, 10)) << w.name() << ": no shortcut, the search goes on";
    EXPECT_EQ(shortcut.state, 1u);
  }
}

TEST(SiteWorkTest, DataOfAnotherKindEndsTheJobUntouched) {
  SiteWorld w(SiteKind::Construction, rows({{"A", 2}}));
  // The type says construction while the data belongs to planting. The step must notice the
  // mismatch before it reads or changes anything, which the comparison with the copy confirms.
  Job planting{JobType::Construct, 0, job_data::Planting{w.site, rows({{"A", 2}})}, {}};
  const Job before = planting;
  EXPECT_EQ(construct::fsm(w.world, w.pawn, planting), JobAction(job_action::Finished{}));
  EXPECT_EQ(planting, before);
  // The reverse mismatch, in a later state, so the check cannot depend on the job being at its
  // start.
  Job construction{JobType::Plant, 3, job_data::Construction{w.site, {}}, {}};
  EXPECT_EQ(plant::fsm(w.world, w.pawn, construction), JobAction(job_action::Finished{}));
}

// The state tells what a failed walk was for: in state 1 it went to the material, in 2, 3 and 10
// to the site, and the reason follows from that. Both kinds of site go through the whole table,
// the building and the planting task included.
TEST(SiteWorkTest, AWalkThatCannotStartOrWorkBegunAwayFromTheSiteBlocksTheJobOnItsSite) {
  struct Case {
    const char* name;
    std::uint32_t state;  // as the step that chose the walk left it
    Task task;
    std::optional<std::string> reason;  // none: the general rule, or the walk below
    bool walks_to_site = false;         // the answer is the walk next to the site, to deliver there
  };
  // A handle made up for the test. It serves just to show that the item of a failed pick-up ends
  // up among those left out; no A lies on the map.
  const Entity item{7, 1};
  const std::vector<Case> cases = {
      {"to the material", 1, task::MoveTo{5, 10, "map_a"}, "Missing A"},
      {"carried stock to the site", 2, task::MoveTo{9, 10, "map_a"}, "Site unreachable"},
      {"to deliver", 3, task::MoveTo{9, 10, "map_a"}, "Site unreachable"},
      {"to work", 10, task::MoveTo{9, 10, "map_a"}, "Site unreachable"},
      // A pick-up the pawn would begin away from its item leaves the item out and chooses again:
      // nothing else of the material lies around.
      {"a pick-up", 2, task::PickUp{item, 6, 1}, "Missing A"},
      // A delivery begun away from the site (across a portal, say) walks next to the site again.
      {"a delivery", 4, task::Deliver{Entity{}, 8}, std::nullopt, true},
      // The pawn does not stand beside the site: the walk next to it ended elsewhere.
      {"building begun away from the site", 11, task::Build{Entity{}, 30}, "Site unreachable"},
      {"planting begun away from the site", 11, task::Plant{Entity{}, 30}, "Site unreachable"},
  };
  for (const SiteKind kind : kKinds) {
    for (const Case& c : cases) {
      SiteWorld w(kind, rows({{"A", 2}, {"B", 1}}));
      Job job = w.job(rows({{"A", 2}, {"B", 1}}), c.state);
      // Stays empty unless the case names a reason or a walk. The Blocked answer must name the
      // job's own site, although the delivery and work tasks in the table carry an empty entity.
      std::optional<JobAction> expected;
      if (c.reason) expected = job_action::Blocked{*c.reason, w.site};
      if (c.walks_to_site) expected = move_to(9, 10);
      EXPECT_EQ(w.failed(job, c.task), expected) << w.name() << ": " << c.name;
      if (c.walks_to_site) {
        EXPECT_EQ(job.state, site_work::kDeliverAtSite) << w.name() << ": delivers on arrival";
      }
      if (std::holds_alternative<task::PickUp>(c.task)) {
        EXPECT_TRUE(job.exclude.contains(item)) << w.name() << ": the item is left out";
      }
    }
  }
  // With the site removed there is nothing left to put the suspension on, so the job gives no
  // answer of its own and does not name an entity that is gone.
  SiteWorld w(SiteKind::Construction, rows({{"A", 2}}));
  Job gone = w.job(rows({{"A", 2}}), 1);
  w.world.remove_entity_now(w.site);
  EXPECT_EQ(w.failed(gone, task::MoveTo{5, 10, "map_a"}), std::nullopt) << "a vanished site is not suspended";
}

TEST(SiteWorkTest, TheEighthMaterialWalkThatFailsBlocksTheSiteForUnreachableMaterials) {
  // Each failed walk leaves its item out and chooses the next; the eighth left out gives up on the
  // site, which is suspended instead of offered again at once.
  for (const SiteKind kind : kKinds) {
    SiteWorld w(kind, rows({{"A", 1}}));
    // Nine items for a limit reached at the eighth failure: one is still untried when the job
    // gives up, so the limit ends it and not a lack of material.
    for (std::int32_t i = 0; i < 9; ++i) w.item("A", 3 + i, 12, 1);
    Job job = w.job(rows({{"A", 1}}));
    JobAction action = w.step(job);
    // Has no end condition of its own. It ends through the break once the limit is reached, or
    // through an ASSERT when an answer is not another task to start.
    for (std::size_t failures = 1;; ++failures) {
      ASSERT_TRUE(std::holds_alternative<job_action::Start>(action)) << w.name() << " after " << failures;
      // Copied out, because `action` is replaced by the next answer further down.
      const Task walk = std::get<job_action::Start>(action).task;
      std::optional<JobAction> answer = w.failed(job, walk);
      ASSERT_TRUE(answer.has_value());
      // Grows by one per failure. The items left out have to stay with the job from one attempt to
      // the next, or the search would choose the same nearest item again and the limit would never
      // be reached.
      EXPECT_EQ(job.exclude.size(), failures) << w.name();
      if (failures < kExcludeLimit) {
        action = *answer;
        continue;
      }
      EXPECT_EQ(*answer, JobAction(job_action::Blocked{"Materials unreachable", w.site})) << w.name();
      break;
    }
  }
}

}  // namespace site_work_test
}  // namespace ormela::jobs
