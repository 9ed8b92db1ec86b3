#include "world/persistence/saved_job_conversion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "world/persistence/saved_record_tables.hpp"

namespace ormela::persistence {
namespace saved_job_conversion_test {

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

TEST(SavedJobConversionTest, JobKindsCarryTheSameNames) {
  for (std::size_t i = 0; i < EnumNames<SavedJobType>::names.size(); ++i) {
    const auto live = static_cast<jobs::JobType>(i);
    EXPECT_EQ(jobs::as_str(live), EnumNames<SavedJobType>::names[i]);
    EXPECT_EQ(saved_to_job_type(job_type_to_saved(live)), live);
  }
}

TEST(SavedJobConversionTest, EveryTaskVariantRoundTripsWithItsTargetAsAnId) {
  namespace t = jobs::task;
  struct Case {
    jobs::Task live;
    SavedTask saved;
  };
  const Entity a{1, 0};
  const Case cases[] = {
      {t::MoveTo{-1, 2, "m"}, saved_task::MoveTo{-1, 2, "m"}},
      {t::MoveToward{3, -4, "m"}, saved_task::MoveToward{3, -4, "m"}},
      {t::Wait{40}, saved_task::Wait{40}},
      {t::PickUp{a, 20, std::nullopt}, saved_task::PickUp{"a", 20, std::nullopt}},
      {t::PickUp{a, 20, 3u}, saved_task::PickUp{"a", 20, 3u}},
      {t::Consume{a, 2}, saved_task::Consume{"a", 2}},
      {t::SleepAt{a, 1}, saved_task::SleepAt{"a", 1}},
      {t::Relax{a, 2}, saved_task::Relax{"a", 2}},
      {t::Harvest{a, 3}, saved_task::Harvest{"a", 3}},
      {t::Chop{a, 4}, saved_task::Chop{"a", 4}},
      {t::Mine{a, 5}, saved_task::Mine{"a", 5}},
      {t::Drop{6}, saved_task::Drop{6}},
      {t::Deliver{a, 7}, saved_task::Deliver{"a", 7}},
      {t::Build{a, 8}, saved_task::Build{"a", 8}},
      {t::Plant{a, 9}, saved_task::Plant{"a", 9}},
      {t::CraftWork{a, 10}, saved_task::CraftWork{"a", 10}},
      {t::Melee{a, 11}, saved_task::Melee{"a", 11}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task_to_saved(c.live, id_of), c.saved) << c.saved.index();
    EXPECT_EQ(saved_to_task(c.saved, entity_of), c.live) << c.saved.index();
    const jobs::ActiveTask active{c.live, 12};
    const SavedActiveTask saved_active = active_task_to_saved(active, id_of);
    EXPECT_EQ(saved_active, (SavedActiveTask{c.saved, 12}));
    EXPECT_EQ(saved_to_active_task(saved_active, entity_of), active);
  }
}

TEST(SavedJobConversionTest, EveryJobDataVariantRoundTrips) {
  namespace d = jobs::job_data;
  const Entity b{2, 3};
  const std::vector<MaterialCount> needs = {{EntityType("Log"), 2}, {EntityType("Log"), 1}};
  struct Case {
    jobs::JobData live;
    SavedJobData saved;
  };
  const Case cases[] = {
      {d::None{}, saved_job_data::None{}},
      {d::MoveCommand{-5, 6, "nowhere"}, saved_job_data::MoveCommand{-5, 6, "nowhere"}},
      {d::TargetEntity{b}, saved_job_data::TargetEntity{"b"}},
      {d::Construction{b, needs}, saved_job_data::Construction{"b", needs}},
      {d::Planting{b, {}}, saved_job_data::Planting{"b", {}}},
      {d::CraftJob{b, "plank"}, saved_job_data::CraftJob{"b", "plank"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(job_data_to_saved(c.live, id_of), c.saved) << c.saved.index();
    EXPECT_EQ(saved_to_job_data(c.saved, entity_of), c.live) << c.saved.index();
  }
}

TEST(SavedJobConversionTest, EntitiesWithoutIdsAreSavedEmptyAndEmptyIdsNeverResolve) {
  // Saving: a target without id becomes "", an excluded entity without id is left out.
  jobs::Job job{jobs::JobType::Chop, 2, jobs::job_data::TargetEntity{kNoId}, {kNoId, Entity{1, 0}}};
  const SavedJob saved = job_to_saved(job, id_of);
  EXPECT_EQ(saved, (SavedJob{SavedJobType::Chop, 2, saved_job_data::TargetEntity{""}, {"a"}}));
  EXPECT_EQ(task_to_saved(jobs::task::Chop{kNoId, 5}, id_of), SavedTask(saved_task::Chop{"", 5}));

  // Loading: "" names no target even though an entity carries that id; unknown ids do not
  // resolve either. Excluded ids that resolve are kept, once; the others are left out.
  EXPECT_EQ(saved_to_job(saved, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_task(saved_task::Chop{"", 5}, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_task(saved_task::Deliver{"ghost", 5}, entity_of), std::nullopt);
  EXPECT_EQ(saved_to_active_task(SavedActiveTask{saved_task::Melee{"ghost", 1}, 0}, entity_of), std::nullopt);
  const SavedJob with_exclusions{SavedJobType::Haul, 1, saved_job_data::CraftJob{"b", "r"}, {"a", "ghost", "a"}};
  const auto loaded = saved_to_job(with_exclusions, entity_of);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (jobs::Job{jobs::JobType::Haul, 1, jobs::job_data::CraftJob{Entity{2, 3}, "r"}, {Entity{1, 0}}}));
  // Tasks and data without targets always resolve.
  EXPECT_TRUE(saved_to_task(saved_task::MoveTo{0, 0, "no such map"}, entity_of).has_value());
  EXPECT_TRUE(saved_to_job(SavedJob{SavedJobType::MoveCommand, 0, saved_job_data::MoveCommand{}, {"ghost"}}, entity_of)
                  .has_value());
}

}  // namespace saved_job_conversion_test
}  // namespace ormela::persistence
