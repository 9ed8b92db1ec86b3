#include "world/job_model.hpp"

#include <array>

namespace ormela::jobs {

std::string_view as_str(JobType type) {
  static constexpr std::array<std::string_view, kJobTypeCount> kNames = {
      "Wander", "MoveCommand", "Eat", "Sleep", "Leisure", "Harvest", "Chop",
      "Mine",   "Haul",        "Construct", "Plant", "Craft", "Attack", "Flee"};
  return kNames[static_cast<std::size_t>(type)];
}

}  // namespace ormela::jobs
