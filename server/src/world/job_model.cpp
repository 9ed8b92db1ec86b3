#include "world/job_model.hpp"

#include "utils/enum_count.hpp"

namespace ormela::jobs {
namespace {

constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kJobKinds.size(); ++i) {
    if (static_cast<std::size_t>(kJobKinds[i].type) != i) return false;
  }
  return true;
}

static_assert(kJobKinds.size() == utils::enumerator_count<JobType>(), "one row per job kind");
static_assert(rows_in_enum_order(), "the rows follow the enumeration");

}  // namespace

std::string_view as_str(JobType type) { return job_kind(type).name; }

}  // namespace ormela::jobs
