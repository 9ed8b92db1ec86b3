/*
 * Pins the numeric values behind the job type names and the positions of chosen alternatives in
 * Task and JobData, so reordering them fails here.
 */
#include "world/job_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace ormela::world {
namespace job_model_test {

TEST(JobModelTest, JobTypeNamesFollowTheirValues) {
  constexpr std::array<std::string_view, 14> kExpected = {
      "Wander", "MoveCommand", "Eat",       "Sleep", "Leisure", "Harvest", "Chop",
      "Mine",   "Haul",        "Construct", "Plant", "Craft",   "Attack",  "Flee"};
  for (std::size_t i = 0; i < kExpected.size(); ++i) {
    EXPECT_EQ(as_str(static_cast<JobType>(i)), kExpected[i]) << i;
  }
}

TEST(JobModelTest, TaskAndJobDataTagsFollowDeclarationOrder) {
  // An index is the zero-based position among the alternatives, so a new one placed before SleepAt
  // would turn its 5 into 6.
  EXPECT_EQ(Task(task::SleepAt{}).index(), 5u);
  EXPECT_EQ(Task(task::Drop{}).index(), 10u);
  EXPECT_EQ(Task(task::Melee{}).index(), 15u);
  EXPECT_EQ(JobData(job_data::CraftJob{}).index(), 5u);
  EXPECT_NE(Task(task::Chop{}), Task(task::Mine{}));  // same fields, different kinds
}

}  // namespace job_model_test
}  // namespace ormela::world
