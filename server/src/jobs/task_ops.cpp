#include "jobs/task_ops.hpp"

#include <cstdint>

#include "jobs/tasks/build.hpp"
#include "jobs/tasks/chop.hpp"
#include "jobs/tasks/consume.hpp"
#include "jobs/tasks/craft_work.hpp"
#include "jobs/tasks/deliver.hpp"
#include "jobs/tasks/drop.hpp"
#include "jobs/tasks/harvest.hpp"
#include "jobs/tasks/melee.hpp"
#include "jobs/tasks/mine.hpp"
#include "jobs/tasks/move_to.hpp"
#include "jobs/tasks/move_toward.hpp"
#include "jobs/tasks/pick_up.hpp"
#include "jobs/tasks/plant.hpp"
#include "jobs/tasks/relax.hpp"
#include "jobs/tasks/sleep_at.hpp"
#include "jobs/tasks/task_common.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

bool start_task(world::GameWorld& world, Entity pawn, const Task& task) {
  namespace t = tasks;
  return std::visit(
      Overloaded{
          [&](const task::MoveTo& k) { return t::move_to::start(world, pawn, k); },
          [&](const task::MoveToward& k) { return t::move_toward::start(world, pawn, k); },
          [&](const task::Wait&) { return true; },
          [&](const task::PickUp& k) { return t::pick_up::start(world, pawn, k); },
          [&](const task::Consume& k) { return t::consume::start(world, pawn, k); },
          [&](const task::SleepAt& k) { return t::sleep_at::start(world, pawn, k); },
          [&](const task::Relax& k) { return t::relax::start(world, pawn, k); },
          [&](const task::Harvest& k) { return t::harvest::start(world, pawn, k); },
          [&](const task::Chop& k) { return t::chop::start(world, pawn, k); },
          [&](const task::Mine& k) { return t::mine::start(world, pawn, k); },
          [&](const task::Drop& k) { return t::drop::start(world, pawn, k); },
          [&](const task::Deliver& k) { return t::deliver::start(world, pawn, k); },
          [&](const task::Build& k) { return t::build::start(world, pawn, k); },
          [&](const task::Plant& k) { return t::plant::start(world, pawn, k); },
          [&](const task::CraftWork& k) { return t::craft_work::start(world, pawn, k); },
          [&](const task::Melee& k) { return t::melee::start(world, pawn, k); },
      },
      task);
}

bool tick_task(world::GameWorld& world, Entity pawn) {
  const ActiveTask* active = world.ecs.get<ActiveTask>(pawn);
  if (active == nullptr) return false;
  const std::uint32_t elapsed = active->elapsed;
  namespace t = tasks;
  // A kind's tick reads its task before it raises any event: handlers may change the pawn.
  return std::visit(
      Overloaded{
          [&](const task::MoveTo&) { return t::move_to::tick(world, pawn); },
          [&](const task::MoveToward&) { return t::move_to::tick(world, pawn); },
          [&](const task::Wait& k) { return t::ran_for(elapsed, k.ticks); },
          [&](const task::PickUp& k) { return t::pick_up::tick(world, pawn, k, elapsed); },
          [&](const task::Consume& k) { return t::consume::tick(world, pawn, k, elapsed); },
          [&](const task::SleepAt& k) { return t::sleep_at::tick(world, pawn, k, elapsed); },
          [&](const task::Relax& k) { return t::relax::tick(world, pawn, k, elapsed); },
          [&](const task::Harvest& k) { return t::harvest::tick(world, pawn, k, elapsed); },
          [&](const task::Chop& k) { return t::chop::tick(world, pawn, k, elapsed); },
          [&](const task::Mine& k) { return t::mine::tick(world, pawn, k, elapsed); },
          [&](const task::Drop& k) { return t::drop::tick(world, pawn, k, elapsed); },
          [&](const task::Deliver& k) { return t::deliver::tick(world, pawn, k, elapsed); },
          [&](const task::Build& k) { return t::build::tick(world, pawn, k, elapsed); },
          [&](const task::Plant& k) { return t::plant::tick(world, pawn, k, elapsed); },
          [&](const task::CraftWork& k) { return t::craft_work::tick(world, pawn, k, elapsed); },
          [&](const task::Melee& k) { return t::melee::tick(world, pawn, k, elapsed); },
      },
      active->task);
}

void complete_task(world::GameWorld& world, Entity pawn, const Task& task) {
  namespace t = tasks;
  std::visit(Overloaded{
                 [&](const task::MoveTo&) { t::move_to::complete(world, pawn); },
                 [&](const task::MoveToward&) { t::move_to::complete(world, pawn); },
                 [&](const task::Wait&) {},
                 [&](const task::PickUp& k) { t::pick_up::complete(world, pawn, k); },
                 [&](const task::Consume& k) { t::consume::complete(world, pawn, k); },
                 [&](const task::SleepAt& k) { t::sleep_at::complete(world, pawn, k); },
                 [&](const task::Relax& k) { t::relax::complete(world, pawn, k); },
                 [&](const task::Harvest& k) { t::harvest::complete(world, pawn, k); },
                 [&](const task::Chop& k) { t::chop::complete(world, pawn, k); },
                 [&](const task::Mine& k) { t::mine::complete(world, pawn, k); },
                 [&](const task::Drop& k) { t::drop::complete(world, pawn, k); },
                 [&](const task::Deliver& k) { t::deliver::complete(world, pawn, k); },
                 [&](const task::Build& k) { t::build::complete(world, pawn, k); },
                 [&](const task::Plant& k) { t::plant::complete(world, pawn, k); },
                 [&](const task::CraftWork& k) { t::craft_work::complete(world, pawn, k); },
                 [&](const task::Melee& k) { t::melee::complete(world, pawn, k); },
             },
             task);
}

bool is_move(const Task& task) {
  return std::holds_alternative<task::MoveTo>(task) || std::holds_alternative<task::MoveToward>(task);
}

}  // namespace ormela::jobs
