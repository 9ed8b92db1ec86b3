#pragma once

// Watching the tasks pawns begin beside a target: every kind whose rules say it is done from
// beside its target (its `kStance`; picking up, delivering and every kind of work on a target). A
// task is begun in a tick's planning phase, after every pawn has moved, and has not run yet when
// the tick ends: called after every tick, the watch notes each pawn running such a task that it
// began in that tick, where the pawn stood, and whether that was on or beside the target in the
// target's own area, worked out here from the positions and the target's footprint, never asked
// of the rules that decide whether a task may begin.
//
//   TaskStarts starts;
//   for (...) { s.run(); starts.watch(s.world(), pawns); }
//   EXPECT_EQ(starts.away(), std::vector<std::string>{});

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "jobs/task_ops.hpp"
#include "world/game_world.hpp"
#include "world/job_model.hpp"

namespace ormela::testing {

// One task begun beside a target: its kind, its target, where its pawn stood and whether that was
// beside the target in its area.
struct TaskStart {
  std::string kind;
  world::Entity pawn;
  world::Entity target;
  Position at;
  bool beside = false;
};

// The kind name of a task ("PickUp", "Build", ...).
inline std::string_view task_kind(const world::Task& task) {
  return std::visit([](const auto& k) { return std::decay_t<decltype(k)>::kName; }, task);
}

// The target of a task of a kind done from beside its target (by its kind's stance); none for the
// others.
inline std::optional<world::Entity> watched_target(const world::Task& task) {
  if (!jobs::acts_from_beside(task)) return std::nullopt;
  return std::visit(
      [](const auto& k) -> std::optional<world::Entity> {
        if constexpr (requires { k.target; }) {
          return k.target;
        } else {
          return std::nullopt;
        }
      },
      task);
}

// Whether a pawn at `at` stands on the footprint of a target at `target` (`size` cells from its
// top-left cell; one cell without a size, and a side of 0 counts as 1) or on one of the eight cells
// around it, in the target's own area.
inline bool on_or_beside(const Position& at, const Position& target, const Size* size) {
  if (at.area != target.area) return false;
  const std::int64_t width = size != nullptr ? std::max<std::int64_t>(size->width, 1) : 1;
  const std::int64_t height = size != nullptr ? std::max<std::int64_t>(size->height, 1) : 1;
  const std::int64_t x = at.x;
  const std::int64_t y = at.y;
  return x >= std::int64_t{target.x} - 1 && x <= target.x + width && y >= std::int64_t{target.y} - 1 &&
         y <= target.y + height;
}

class TaskStarts {
 public:
  void watch(const world::GameWorld& world, const std::vector<world::Entity>& pawns) {
    for (const world::Entity pawn : pawns) {
      const world::ActiveTask* active = world.ecs.get<world::ActiveTask>(pawn);
      const Position* at = world.ecs.get<Position>(pawn);
      if (active == nullptr || at == nullptr || active->elapsed != 0) continue;
      const std::optional<world::Entity> target = watched_target(active->task);
      if (!target) continue;
      const Position* target_at = world.ecs.get<Position>(*target);
      const bool beside = target_at != nullptr && on_or_beside(*at, *target_at, world.ecs.get<Size>(*target));
      TaskStart start{std::string(task_kind(active->task)), pawn, *target, *at, beside};
      ++counts_[start.kind];
      if (!beside) away_.push_back(describe(world, start));
      starts_.push_back(std::move(start));
    }
  }

  // Every task noted, in the order begun.
  const std::vector<TaskStart>& all() const { return starts_; }
  // The tasks begun, by kind.
  const std::map<std::string, std::size_t>& counts() const { return counts_; }
  // A line for each task begun away from its target: what, by whom, from where, and where the
  // target was.
  const std::vector<std::string>& away() const { return away_; }

 private:
  static std::string cell(const Position* at) {
    if (at == nullptr) return "nowhere";
    return "(" + std::to_string(at->x) + "," + std::to_string(at->y) + ") in '" + at->area + "'";
  }
  static std::string describe(const world::GameWorld& world, const TaskStart& start) {
    return start.kind + " by " + world.get_string_id(start.pawn).value_or("?") + " from " + cell(&start.at) +
           " at " + world.get_string_id(start.target).value_or("?") + " " +
           cell(world.ecs.get<Position>(start.target));
  }

  std::vector<TaskStart> starts_;
  std::map<std::string, std::size_t> counts_;
  std::vector<std::string> away_;
};

}  // namespace ormela::testing
