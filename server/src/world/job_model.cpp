#include "world/job_model.hpp"

#include "enum_count.hpp"
#include "work_kinds.hpp"

namespace ormela::world {
namespace {

constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kJobKinds.size(); ++i) {
    if (static_cast<std::size_t>(kJobKinds[i].type) != i) return false;
  }
  return true;
}

static_assert(kJobKinds.size() == enumerator_count<JobType>(), "one row per job kind");
static_assert(rows_in_enum_order(), "the rows follow the enumeration");

// The skill a task kind trains is a work kind pawns have a preference and a skill for. The
// compiler names the task kind whose `kSkill` fails, above the message.
template <class T>
constexpr bool trains_a_work_kind() {
  if constexpr (requires { T::kSkill; }) {
    static_assert(is_work_kind_name(T::kSkill),
                  "this task kind's kSkill is the name of no work kind: name one of the rows of kWorkKinds "
                  "(shared/src/work_kinds.hpp), or add the new work kind there");
  }
  return true;
}
template <class... Ts>
constexpr bool every_skill_is_a_work_kind(const std::variant<Ts...>*) {
  return (trains_a_work_kind<Ts>() && ...);
}
static_assert(every_skill_is_a_work_kind(static_cast<const Task*>(nullptr)),
              "every task kind's kSkill is a work kind");

}  // namespace

std::string_view as_str(JobType type) { return job_kind(type).name; }

}  // namespace ormela::world
