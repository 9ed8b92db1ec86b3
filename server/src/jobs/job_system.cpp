#include "jobs/job_system.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "jobs/tasks/claims.hpp"
#include "jobs/job_ops.hpp"
#include "jobs/site_work.hpp"
#include "jobs/task_ops.hpp"
#include "world/game_world.hpp"

namespace ormela::jobs {
namespace {

using world::GameWorld;

// The kinds whose jobs work on a site (a blueprint, a planting, a workshop) and end Blocked on it.
bool is_site_job(world::JobType kind) {
  return kind == world::JobType::Construct || kind == world::JobType::Plant || kind == world::JobType::Craft;
}

// Replaces the pawn's stored job with the working copy, when the pawn still has one.
void write_back(GameWorld& world, Entity pawn, const world::Job& copy) {
  if (world::Job* stored = world.ecs.get<world::Job>(pawn)) *stored = copy;
}

std::optional<Entity> stored_job_target(const GameWorld& world, Entity pawn) {
  const world::Job* job = world.ecs.get<world::Job>(pawn);
  return job != nullptr ? tasks::get_job_reserved_target(*job) : std::nullopt;
}

// ---- Tasks -------------------------------------------------------------------------------------

void run_task_phase(GameWorld& world, JobScratch& scratch) {
  const world::Ecs::LentHandles running = world.ecs.gather<world::ActiveTask>();
  // Every task is ticked before any is completed.
  std::vector<FinishedTask>& finished = scratch.finished();
  for (const Entity pawn : running) {
    if (world.queued_for_destruction(pawn)) continue;
    world::ActiveTask* active = world.ecs.get<world::ActiveTask>(pawn);
    if (active == nullptr) continue;
    ++active->elapsed;
    const tasks::TaskTick ticked = tick_task(world, pawn);
    if (ticked == tasks::TaskTick::running) continue;
    if (const world::ActiveTask* done = world.ecs.get<world::ActiveTask>(pawn))
      finished.push_back(FinishedTask{pawn, done->task, ticked == tasks::TaskTick::cut_short});
  }

  for (FinishedTask& done : finished) {
    // A pawn killed by an earlier completion of this tick completes nothing.
    if (world.queued_for_destruction(done.pawn)) continue;
    if (done.cut_short) scratch.cut_short(done.pawn, done.task);
    complete_task(world, done.pawn, done.task);
    // A walk cut short is laid again in the planning phase that follows, and its job keeps its
    // claim until then: released now, the target could be taken by a pawn planned earlier, and two
    // pawns would go for one target.
    if (!done.cut_short) tasks::release_job_target(world, done.pawn);
    world::WorkTaskCompletedData completed{done.task};
    world.emit(done.pawn, world::Event::work_task_completed, completed);
    world::ActiveTaskEndedData ended{std::move(done.task)};
    world.emit(done.pawn, world::Event::active_task_ended, ended);
    world.ecs.remove<world::ActiveTask>(done.pawn);
  }
  finished.clear();  // the tasks' own memory goes now; the list's room stays for the next tick
}

// ---- Planning ----------------------------------------------------------------------------------

// The job ends without being blocked: its target released, what an abandoned job leaves behind.
void end_job(GameWorld& world, Entity pawn, const world::Job& copy) {
  tasks::release_job_target(world, pawn);
  notify_job_abandoned(world, pawn, copy);
  world.ecs.remove<world::Job>(pawn);
}

// The job ends because its target lacks something: the target is suspended with the reason.
void block_job(GameWorld& world, Entity pawn, const world::job_action::Blocked& blocked) {
  tasks::release_own_claim(world, blocked.target, pawn);
  world.ecs.insert(blocked.target, SuspendedWorkOrder{world.tick, blocked.message});
  world.mark_dirty(blocked.target);
  world.ecs.remove<world::Job>(pawn);
}

// The planner of every job kind and the kinds' answers to a failed start.
struct Planning {
  StepMachine next;
  StartFailureRule on_failed;
};

// Carries out one planning answer. Answers true when the pawn is done for the tick, false when the
// job is to be planned again from its beginning (a walk that could not start, or work begun away
// from its target).
bool act_on(GameWorld& world, Entity pawn, world::Job& copy, world::JobAction action, std::uint32_t plans,
            StartFailureRule on_failed) {
  // A kind may answer a failed start with another task (a walk to the next item, say), which may
  // fail in turn: it is asked again, at most kMaxPlansPerTick times in one planning.
  std::uint32_t replaced = 0;
  for (;;) {
    write_back(world, pawn, copy);
    tasks::claim_job_target(world, pawn);

    if (auto* blocked = std::get_if<world::job_action::Blocked>(&action)) {
      block_job(world, pawn, *blocked);
      return true;
    }
    auto* start = std::get_if<world::job_action::Start>(&action);
    if (start == nullptr) {
      end_job(world, pawn, copy);
      return true;
    }
    const TaskStart began = start_task(world, pawn, start->task);
    if (began == TaskStart::started) {
      world.ecs.insert(pawn, world::ActiveTask{start->task, 0});
      write_back(world, pawn, copy);
      world::ActiveTaskStartedData started{std::move(start->task)};
      world.emit(pawn, world::Event::active_task_started, started);
      return true;
    }
    if (replaced < kMaxPlansPerTick) {
      if (std::optional<world::JobAction> instead = on_failed(world, pawn, copy, start->task)) {
        action = std::move(*instead);
        ++replaced;
        continue;
      }
    } else if (const std::optional<Entity> site = stored_job_target(world, pawn);
               site && is_site_job(copy.kind) && world.ecs.contains(*site)) {
      // A site job whose answers ran out has found no walk that starts: its site is suspended like
      // any blocked site, rather than the job ending as done and the site offered again at once.
      // Only walks to material or input items are answered with another walk, so it is they that
      // could not be walked (a walk to the site itself blocks the job at once).
      action = world::job_action::Blocked{std::string(site_work::kMaterialsUnreachable), *site};
      continue;
    }
    // The task cannot start: its target is released and not chosen again by this job. A walk that
    // cannot start, and work from beside a target that the pawn does not stand beside, are planned
    // again from the beginning; any other task ends the job.
    if (const std::optional<Entity> target = stored_job_target(world, pawn)) {
      tasks::release_own_claim(world, *target, pawn);
      copy.exclude.insert(*target);
    }
    const bool plan_again = is_move(start->task) || began == TaskStart::away_from_target;
    const bool retry = plan_again && copy.exclude.size() < kExcludeLimit && plans < kMaxPlansPerTick;
    if (!retry) {
      end_job(world, pawn, copy);
      return true;
    }
    copy.state = 0;
    copy.data = world::job_data::None{};
    write_back(world, pawn, copy);
    return false;
  }
}

// The walk that goes on after `cut` was cut short. A walk whose goal cell has come to block (a wall
// finished there) is aimed again by its job's kind at the open cell beside its target nearest the
// pawn, which may be the cell it already stands on (aim_cut_walk): the target is given up only when
// no cell beside it can be reached. Any other walk is laid again to its own goal.
world::Task continued_walk(GameWorld& world, Entity pawn, const world::Job& job, world::Task cut) {
  const auto* walk = std::get_if<world::task::MoveTo>(&cut);
  const Position* at = world.ecs.get<Position>(pawn);
  if (walk == nullptr || at == nullptr) return cut;
  const std::string& area = walk->area.empty() ? at->area : walk->area;
  if (!world.cartographer.is_blocking(area, walk->x, walk->y)) return cut;
  if (std::optional<world::task::MoveTo> again = aim_cut_walk(world, pawn, job, *walk)) return std::move(*again);
  return cut;
}

// `cut`: the pawn's walk cut short in this tick's task phase. Its job goes on with that walk, laid
// again from where the pawn stands (aimed again when its goal cell came to block, continued_walk),
// before anything else is planned, the job's claim on its target kept: a walk that cannot start
// now is answered as any walk that cannot start (its target left out, the job planned again or
// ended).
void plan_pawn(GameWorld& world, Entity pawn, const Planning& planning, std::optional<world::Task> cut) {
  const world::Job* stored = world.ecs.get<world::Job>(pawn);
  if (stored == nullptr) return;
  world::Job copy = *stored;
  for (std::uint32_t plans = 1;; ++plans) {
    world::JobAction action = plans == 1 && cut
                                  ? world::JobAction(world::job_action::Start{
                                        continued_walk(world, pawn, copy, std::move(*cut))})
                                  : planning.next(world, pawn, copy);
    if (act_on(world, pawn, copy, std::move(action), plans, planning.on_failed)) return;
  }
}

void run_planning_phase(GameWorld& world, JobScratch& scratch, const Planning& planning) {
  scratch.sort_cut_walks();
  for (const Entity pawn : world.ecs.gather_lacking<world::Job, world::ActiveTask>()) {
    if (world.queued_for_destruction(pawn)) continue;
    plan_pawn(world, pawn, planning, scratch.cut_walk_of(pawn));
  }
  scratch.forget_cut_walks();
}

// ---- Offers ------------------------------------------------------------------------------------

void take_best_offer(GameWorld& world, Entity pawn) {
  world::GetJobOffersData asked;
  world.emit(pawn, world::Event::get_job_offers, asked);
  // No offer handler changes work preferences, so reading them after the offers are in is reading
  // them as they were when the pawn asked.
  const std::optional<std::size_t> best = pick_best_offer(asked.offers, world.ecs.get<WorkPreferences>(pawn));
  if (!best) return;
  world.ecs.insert(pawn, convert_offer_to_job(std::move(asked.offers[*best])));
  tasks::claim_job_target(world, pawn);
}

void run_offer_phase(GameWorld& world) {
  for (const Entity pawn : world.ecs.gather_lacking<Pawn, world::Job>()) {
    if (world.queued_for_destruction(pawn)) continue;
    take_best_offer(world, pawn);
  }
}

}  // namespace

void job_system(GameWorld& world, StepMachine plan, StartFailureRule on_failed) {
  JobScratch scratch;
  job_system(world, scratch, plan, on_failed);
}

void job_system(GameWorld& world, JobScratch& scratch, StepMachine plan, StartFailureRule on_failed) {
  run_task_phase(world, scratch);
  run_planning_phase(world, scratch, Planning{plan, on_failed});
  run_offer_phase(world);
}

void JobScratch::sort_cut_walks() {
  std::sort(cut_walks_.begin(), cut_walks_.end(),
            [](const FinishedTask& a, const FinishedTask& b) { return a.pawn < b.pawn; });
}

std::optional<world::Task> JobScratch::cut_walk_of(Entity pawn) const {
  if (cut_walks_.empty()) return std::nullopt;
  const auto at = std::lower_bound(cut_walks_.begin(), cut_walks_.end(), pawn,
                                   [](const FinishedTask& walk, Entity e) { return walk.pawn < e; });
  if (at == cut_walks_.end() || at->pawn != pawn) return std::nullopt;
  return at->task;
}

std::optional<std::uint32_t> effective_offer_score(const world::IdleOffer& offer,
                                                   const WorkPreferences* preferences) {
  constexpr std::uint32_t kUnweightedFactor = 3;
  if (!offer.work_category) return offer.priority;
  if (preferences == nullptr) return kUnweightedFactor * offer.priority;
  const std::uint32_t weight = preferences->get(*offer.work_category);
  if (weight == 0) return std::nullopt;
  return weight * offer.priority;
}

std::optional<std::size_t> pick_best_offer(const std::vector<world::IdleOffer>& offers,
                                           const WorkPreferences* preferences) {
  std::optional<std::size_t> best;
  std::uint32_t best_score = 0;
  for (std::size_t i = 0; i < offers.size(); ++i) {
    const std::optional<std::uint32_t> score = effective_offer_score(offers[i], preferences);
    if (!score) continue;
    if (!best || *score >= best_score) {
      best = i;
      best_score = *score;
    }
  }
  return best;
}

world::Job convert_offer_to_job(world::IdleOffer offer) {
  return world::Job{offer.job_type, 0, std::move(offer.data), {}};
}

}  // namespace ormela::jobs
