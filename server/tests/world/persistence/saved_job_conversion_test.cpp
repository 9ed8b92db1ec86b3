#include "world/persistence/saved_job_conversion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "world/persistence/saved_record_tables.hpp"

namespace ormela::world::persistence {
namespace saved_job_conversion_test {

// The saved forms of the live job data and tasks.
template <class T>
using Saved = world::SavedForm<T>;
namespace live_task = world::task;
namespace live_data = world::job_data;

using world::Entity;

// A fixed table of ids standing in for the world's id maps; entity 9v0 has no id.
const std::map<std::string, Entity> kIds = {{"a", Entity{1, 0}}, {"b", Entity{2, 3}}, {"", Entity{4, 0}}};
const Entity kNoId{9, 0};

std::optional<std::string> id_of(Entity e) {
  for (const auto& [id, entity] : kIds) {
    if (entity == e) return id;
  }
  return std::nullopt;
}

std::optional<Entity> entity_of(std::string_view id) {
  const auto it = kIds.find(std::string(id));
  if (it == kIds.end()) return std::nullopt;
  return it->second;
}

TEST(SavedJobConversionTest, JobKindsAreSavedAndLoggedUnderTheirNames) {
  // Saves written before hold these names: a kind renamed or moved would not load them. A kind
  // added after them takes the next place.
  const std::vector<std::pair<world::JobType, std::string_view>> cases = {
      {world::JobType::Wander, "Wander"},       {world::JobType::MoveCommand, "MoveCommand"},
      {world::JobType::Eat, "Eat"},             {world::JobType::Sleep, "Sleep"},
      {world::JobType::Leisure, "Leisure"},     {world::JobType::Harvest, "Harvest"},
      {world::JobType::Chop, "Chop"},           {world::JobType::Mine, "Mine"},
      {world::JobType::Haul, "Haul"},           {world::JobType::Construct, "Construct"},
      {world::JobType::Plant, "Plant"},         {world::JobType::Craft, "Craft"},
      {world::JobType::Attack, "Attack"},       {world::JobType::Flee, "Flee"},
  };
  ASSERT_GE(EnumNames<world::JobType>::names.size(), cases.size());
  for (const auto& [kind, name] : cases) {
    EXPECT_EQ(EnumNames<world::JobType>::names[static_cast<std::size_t>(kind)], name);
    EXPECT_EQ(world::as_str(kind), name);
  }
  // Every kind, those added later among them, is saved under the name logs print.
  for (std::size_t i = 0; i < EnumNames<world::JobType>::names.size(); ++i) {
    EXPECT_EQ(EnumNames<world::JobType>::names[i], world::as_str(static_cast<world::JobType>(i)));
  }
}

TEST(SavedJobConversionTest, EveryTaskVariantRoundTripsWithItsTargetAsAnId) {
  namespace t = world::task;
  struct Case {
    world::Task live;
    SavedTask saved;
  };
  const Entity a{1, 0};
  const Case cases[] = {
      {t::MoveTo{-1, 2, "m"}, Saved<live_task::MoveTo>{-1, 2, "m"}},
      {t::MoveToward{3, -4, "m"}, Saved<live_task::MoveToward>{3, -4, "m"}},
      {t::Wait{40}, Saved<live_task::Wait>{40}},
      {t::PickUp{a, 20, std::nullopt}, Saved<live_task::PickUp>{"a", 20, std::nullopt}},
      {t::PickUp{a, 20, 3u}, Saved<live_task::PickUp>{"a", 20, 3u}},
      {t::Consume{a, 2}, Saved<live_task::Consume>{"a", 2}},
      {t::SleepAt{a, 1}, Saved<live_task::SleepAt>{"a", 1}},
      {t::Relax{a, 2}, Saved<live_task::Relax>{"a", 2}},
      {t::Harvest{a, 3}, Saved<live_task::Harvest>{"a", 3}},
      {t::Chop{a, 4}, Saved<live_task::Chop>{"a", 4}},
      {t::Mine{a, 5}, Saved<live_task::Mine>{"a", 5}},
      {t::Drop{6}, Saved<live_task::Drop>{6}},
      {t::Deliver{a, 7}, Saved<live_task::Deliver>{"a", 7}},
      {t::Build{a, 8}, Saved<live_task::Build>{"a", 8}},
      {t::Plant{a, 9}, Saved<live_task::Plant>{"a", 9}},
      {t::CraftWork{a, 10}, Saved<live_task::CraftWork>{"a", 10}},
      {t::Melee{a, 11}, Saved<live_task::Melee>{"a", 11}},
  };
  // Every task kind has a row: a kind added without one fails here.
  std::set<std::size_t> kinds;
  for (const Case& c : cases) kinds.insert(c.live.index());
  EXPECT_EQ(kinds.size(), std::variant_size_v<world::Task>) << "a task kind has no row";
  for (const Case& c : cases) {
    EXPECT_EQ(task_to_saved(c.live, id_of), c.saved) << c.saved.index();
    EXPECT_EQ(saved_to_task(c.saved, entity_of), c.live) << c.saved.index();
    const world::ActiveTask active{c.live, 12};
    const SavedActiveTask saved_active = active_task_to_saved(active, id_of);
    EXPECT_EQ(saved_active, (SavedActiveTask{c.saved, 12}));
    EXPECT_EQ(saved_to_active_task(saved_active, entity_of), active);
  }
}

TEST(SavedJobConversionTest, EveryJobDataVariantRoundTrips) {
  namespace d = world::job_data;
  const Entity b{2, 3};
  const std::vector<MaterialCount> needs = {{EntityType("Log"), 2}, {EntityType("Log"), 1}};
  struct Case {
    world::JobData live;
    SavedJobData saved;
  };
  const Case cases[] = {
      {d::None{}, Saved<live_data::None>{}},
      {d::MoveCommand{-5, 6, "nowhere"}, Saved<live_data::MoveCommand>{-5, 6, "nowhere"}},
      {d::TargetEntity{b}, Saved<live_data::TargetEntity>{"b"}},
      {d::Construction{b, needs}, Saved<live_data::Construction>{"b", needs}},
      {d::Planting{b, {}}, Saved<live_data::Planting>{"b", {}}},
      {d::CraftJob{b, "plank"}, Saved<live_data::CraftJob>{"b", "plank"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(job_data_to_saved(c.live, id_of), c.saved) << c.saved.index();
    EXPECT_EQ(saved_to_job_data(c.saved, entity_of), c.live) << c.saved.index();
  }
}

TEST(SavedJobConversionTest, EntitiesWithoutIdsAreSavedEmptyAndEmptyIdsNeverResolve) {
  // Saving: a target without id becomes "", an excluded entity without id is left out.
  world::Job job{world::JobType::Chop, 2, world::job_data::TargetEntity{kNoId}, {kNoId, Entity{1, 0}}};
  const SavedJob saved = job_to_saved(job, id_of);
  EXPECT_EQ(saved, (SavedJob{world::JobType::Chop, 2, Saved<live_data::TargetEntity>{""}, {"a"}}));
  EXPECT_EQ(task_to_saved(world::task::Chop{kNoId, 5}, id_of), SavedTask(Saved<live_task::Chop>{"", 5}));

  // Loading: "" names no target even though an entity carries that id; unknown ids do not
  // resolve either. Excluded ids that resolve are kept, once; the others are left out.
  EXPECT_EQ(saved_to_job(saved, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_task(Saved<live_task::Chop>{"", 5}, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_task(Saved<live_task::Deliver>{"ghost", 5}, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_active_task(SavedActiveTask{Saved<live_task::Melee>{"ghost", 1}, 0}, entity_of), std::nullopt);
  const SavedJob with_exclusions{world::JobType::Haul, 1, Saved<live_data::CraftJob>{"b", "r"}, {"a", "ghost", "a"}};
  const auto loaded = saved_to_job(with_exclusions, entity_of);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded,
            (world::Job{world::JobType::Haul, 1, world::job_data::CraftJob{Entity{2, 3}, "r"}, {Entity{1, 0}}}));
  // Tasks and data without targets always resolve.
  EXPECT_TRUE(saved_to_task(Saved<live_task::MoveTo>{0, 0, "no such map"}, entity_of).has_value());
  EXPECT_TRUE(
      saved_to_job(SavedJob{world::JobType::MoveCommand, 0, Saved<live_data::MoveCommand>{}, {"ghost"}}, entity_of)
          .has_value());
}

}  // namespace saved_job_conversion_test
}  // namespace ormela::world::persistence
