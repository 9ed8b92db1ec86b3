#include "jobs/site_work.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "jobs/job_system.hpp"
#include "jobs/plant.hpp"
#include "jobs/target_search.hpp"
#include "jobs/task_ops.hpp"
#include "jobs/walk_aim.hpp"
#include "world/game_world.hpp"
#include "items/item_stack.hpp"

namespace ormela::jobs::site_work {
namespace {

using world::GameWorld;

// Whether the task carries material: a pick-up or a delivery.
bool is_site_carry(const world::Task& task) {
  return std::holds_alternative<world::task::PickUp>(task) || std::holds_alternative<world::task::Deliver>(task);
}

// The job's site and its own copy of the material rows; null rows when the data is of another kind.
struct SiteJob {
  Entity site;
  std::vector<MaterialCount>* rows = nullptr;
};

// The job's material rows; null when the data is of another kind.
const std::vector<MaterialCount>* material_rows(const world::Job& job, SiteKind kind) {
  if (kind == SiteKind::Construction) {
    const auto* data = std::get_if<world::job_data::Construction>(&job.data);
    return data != nullptr ? &data->needs : nullptr;
  }
  const auto* data = std::get_if<world::job_data::Planting>(&job.data);
  return data != nullptr ? &data->needs : nullptr;
}

SiteJob site_job(world::Job& job, SiteKind kind) {
  if (kind == SiteKind::Construction) {
    if (auto* data = std::get_if<world::job_data::Construction>(&job.data)) return SiteJob{data->entity, &data->needs};
  } else if (auto* data = std::get_if<world::job_data::Planting>(&job.data)) {
    return SiteJob{data->entity, &data->needs};
  }
  return SiteJob{};
}

// The material rows the site's progress record still lists; null without the record.
const std::vector<MaterialCount>* site_needs(const GameWorld& world, Entity site, SiteKind kind) {
  if (kind == SiteKind::Construction) {
    const auto* progress = world.ecs.get<UnderConstruction>(site);
    return progress != nullptr ? &progress->needed : nullptr;
  }
  const auto* progress = world.ecs.get<BeingPlanted>(site);
  return progress != nullptr ? &progress->needed : nullptr;
}

// The work the site still lacks, when it has both its progress and its requirement record.
std::optional<double> work_left(const GameWorld& world, Entity site, SiteKind kind) {
  if (kind == SiteKind::Construction) {
    const auto* progress = world.ecs.get<UnderConstruction>(site);
    const auto* required = world.ecs.get<Buildable>(site);
    if (progress == nullptr || required == nullptr) return std::nullopt;
    return required->work_required - progress->work_done;
  }
  const auto* progress = world.ecs.get<BeingPlanted>(site);
  const auto* required = world.ecs.get<Plantable>(site);
  if (progress == nullptr || required == nullptr) return std::nullopt;
  return required->work_required - progress->work_done;
}

std::string_view work_skill(SiteKind kind) { return kind == SiteKind::Construction ? "Construction" : "Growing"; }

world::Task work_task(SiteKind kind, Entity site, std::uint32_t ticks) {
  if (kind == SiteKind::Construction) return world::task::Build{site, ticks};
  return world::task::Plant{site, ticks};
}

// The walk next to the site that leads to the work.
world::JobAction walk_to_work(GameWorld& world, Entity pawn, world::Job& job, Entity site) {
  if (!world.ecs.has<Position>(site)) return world::job_action::Finished{};
  job.state = kWork;
  return walk_next_to(world, pawn, footprint_of(world, site));
}

// The nearest item of the material the pawn may know of and reach.
std::optional<world::NearestTarget> nearest_material(GameWorld& world, Entity pawn, const world::Job& job,
                                                     const EntityType& material) {
  const auto of_material = [&material](const GameWorld& w, Entity, Entity candidate, std::string_view,
                                       const Position&) {
    const EntityType* type = w.ecs.get<EntityType>(candidate);
    return type != nullptr && *type == material;
  };
  return find_nearest(world, pawn, job.exclude, CandidateSource::of_type(material.as_str()), of_material);
}

world::JobAction choose_material(GameWorld& world, Entity pawn, world::Job& job, SiteJob site) {
  if (site.rows->empty()) return walk_to_work(world, pawn, job, site.site);
  const EntityType material = site.rows->front().first;
  if (plant::pawn_carries_material_for(world, pawn, site.site)) {
    if (std::optional<world::JobAction> carry =
            plant::start_move_toward_blueprint_for_deliver(world, pawn, site.site, job)) {
      return std::move(*carry);
    }
  }
  const std::optional<world::NearestTarget> item = nearest_material(world, pawn, job, material);
  if (!item) return world::job_action::Blocked{missing_material(material.as_str()), site.site};
  job.state = kPickUpMaterial;
  return walk_to_item(world, pawn, *item);
}

world::JobAction pick_up_material(GameWorld& world, Entity pawn, world::Job& job, SiteJob site) {
  // Only a hand-made job can stand here without rows.
  if (site.rows->empty()) return world::job_action::Finished{};
  const MaterialCount row = site.rows->front();
  if (const std::optional<world::NearestTarget> item = nearest_material(world, pawn, job, row.first)) {
    // Found from where the walk ended: the item walked to, unless it has gone meanwhile and the
    // nearest one now lies elsewhere, which is walked to first.
    if (std::optional<world::JobAction> walk = walk_unless_beside(world, pawn, *item)) return std::move(*walk);
    job.state = kCarryToSite;
    const std::uint32_t ticks = skill_scaled_work_ticks(world, pawn, kPickUpWork, kCarrySkill);
    const std::uint32_t take = std::min(items::read_item_stack(world, item->entity).count, row.second);
    return world::job_action::Start{world::task::PickUp{item->entity, ticks, take}};
  }
  if (plant::pawn_carries_material_for(world, pawn, site.site)) {
    if (std::optional<world::JobAction> carry =
            plant::start_move_toward_blueprint_for_deliver(world, pawn, site.site, job)) {
      return std::move(*carry);
    }
  }
  return world::job_action::Blocked{missing_material(row.first.as_str()), site.site};
}

// After a delivery: the rows still above 0 on the site replace the job's (kept when the site has
// no progress record), then the next material, or the work.
world::JobAction after_delivery(GameWorld& world, Entity pawn, world::Job& job, SiteJob site, SiteKind kind) {
  if (const std::vector<MaterialCount>* needed = site_needs(world, site.site, kind)) {
    std::vector<MaterialCount> rows;
    for (const MaterialCount& row : *needed) {
      if (row.second > 0) rows.push_back(row);
    }
    *site.rows = std::move(rows);
  }
  if (!site.rows->empty() || !world.ecs.has<Position>(site.site)) {
    job.state = kChooseMaterial;
    return choose_material(world, pawn, job, site);
  }
  return walk_to_work(world, pawn, job, site.site);
}

world::JobAction work(GameWorld& world, Entity pawn, world::Job& job, SiteJob site, SiteKind kind) {
  double base = kDefaultSiteWork;
  if (const std::optional<double> left = work_left(world, site.site, kind)) {
    // At least one tick of work, even for a site whose work is already done.
    base = whole_ticks(*left >= 1.0 ? *left : 1.0);
  }
  const std::uint32_t ticks = skill_scaled_work_ticks(world, pawn, base, work_skill(kind));
  job.state = kDone;
  return world::job_action::Start{work_task(kind, site.site, ticks)};
}

}  // namespace

world::JobAction fsm(GameWorld& world, Entity pawn, world::Job& job, SiteKind kind) {
  const SiteJob site = site_job(job, kind);
  if (site.rows == nullptr) return world::job_action::Finished{};
  switch (job.state) {
    case kChooseMaterial:
      return choose_material(world, pawn, job, site);
    case kPickUpMaterial:
      return pick_up_material(world, pawn, job, site);
    case kCarryToSite:
      if (!world.ecs.has<Position>(site.site)) return world::job_action::Finished{};
      job.state = kDeliverAtSite;
      return walk_next_to(world, pawn, footprint_of(world, site.site));
    case kDeliverAtSite:
      job.state = kAfterDelivery;
      return world::job_action::Start{
          world::task::Deliver{site.site, skill_scaled_work_ticks(world, pawn, kDeliverWork, kCarrySkill)}};
    case kAfterDelivery:
      return after_delivery(world, pawn, job, site, kind);
    case kWork:
      return work(world, pawn, job, site, kind);
    default:
      return world::job_action::Finished{};
  }
}

std::optional<world::JobAction> on_start_failed(GameWorld& world, Entity pawn, world::Job& job, const world::Task& task,
                                                SiteKind kind) {
  const SiteJob site = site_job(job, kind);
  if (site.rows == nullptr || !world.ecs.contains(site.site)) return std::nullopt;
  if (std::optional<world::JobAction> away = work_begun_away(task, site.site)) return away;
  if (std::optional<world::JobAction> walk = delivery_begun_away(world, pawn, job, task, site.site, kDeliverAtSite)) {
    return walk;
  }
  if (const std::optional<Entity> item = pick_up_refused(task)) {
    if (std::optional<world::JobAction> out = exclude_or_give_up(job, *item, site.site)) return out;
    job.state = kChooseMaterial;
    return choose_material(world, pawn, job, site);
  }
  if (!is_move(task)) return std::nullopt;
  // The walk to material leaves the job at the pick-up step; every other walk leads to the site.
  // The item it led to (the nearest one, found again: nothing changed since) is left out and the
  // material chosen again, so the site is blocked only when no item of it can be reached.
  if (job.state == kPickUpMaterial && !site.rows->empty()) {
    const EntityType material = site.rows->front().first;
    const std::optional<world::NearestTarget> item = nearest_material(world, pawn, job, material);
    if (!item) return world::job_action::Blocked{missing_material(material.as_str()), site.site};
    if (std::optional<world::JobAction> out = exclude_or_give_up(job, item->entity, site.site)) return out;
    job.state = kChooseMaterial;
    return choose_material(world, pawn, job, site);
  }
  return world::job_action::Blocked{std::string(kSiteUnreachable), site.site};
}

std::optional<world::task::MoveTo> aim_cut_walk(GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut, SiteKind kind) {
  const std::vector<MaterialCount>* rows = material_rows(job, kind);
  if (job.state != kPickUpMaterial || rows == nullptr || rows->empty()) {
    return walk_beside_job_target(world, pawn, job, cut);
  }
  const std::optional<world::NearestTarget> item = nearest_material(world, pawn, job, rows->front().first);
  if (!item) return std::nullopt;
  return walk_beside(world, pawn, item_footprint(*item));
}

std::optional<world::JobAction> exclude_or_give_up(world::Job& job, Entity item, Entity site) {
  job.exclude.insert(item);
  if (job.exclude.size() < kExcludeLimit) return std::nullopt;
  return world::job_action::Blocked{std::string(kMaterialsUnreachable), site};
}

std::optional<world::JobAction> work_begun_away(const world::Task& task, Entity site) {
  // The site exists (the callers ask first), so its work refused to begin only for where the pawn
  // stands.
  if (!acts_from_beside(task) || is_site_carry(task)) return std::nullopt;
  return world::job_action::Blocked{std::string(kSiteUnreachable), site};
}

std::optional<world::JobAction> delivery_begun_away(const GameWorld& world, Entity pawn, world::Job& job,
                                                    const world::Task& task, Entity site,
                                                    std::uint32_t deliver_state) {
  // The site exists (the callers ask first), so the delivery refused to begin only for where the
  // pawn stands. A walk next to the site ends beside it in its area, so the delivery that follows
  // begins; a walk that cannot start blocks the site as unreachable.
  if (!std::holds_alternative<world::task::Deliver>(task) || !world.ecs.has<Position>(site)) return std::nullopt;
  job.state = deliver_state;
  return walk_next_to(world, pawn, footprint_of(world, site));
}

std::optional<Entity> pick_up_refused(const world::Task& task) {
  if (const auto* pick_up = std::get_if<world::task::PickUp>(&task)) return pick_up->target;
  return std::nullopt;
}

world::JobAction walk_next_to(const GameWorld& world, Entity pawn, Footprint footprint) {
  return world::job_action::Start{walk_beside(world, pawn, std::move(footprint))};
}

world::JobAction walk_to_item(const GameWorld& world, Entity pawn, const world::NearestTarget& item) {
  return walk_next_to(world, pawn, item_footprint(item));
}

std::optional<world::JobAction> walk_unless_beside(const GameWorld& world, Entity pawn,
                                                   const world::NearestTarget& item) {
  if (stands_beside(world, pawn, item.entity)) return std::nullopt;
  return walk_to_item(world, pawn, item);
}

std::string missing_material(std::string_view material) { return "Missing " + std::string(material); }

std::uint32_t whole_ticks(double work) {
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  if (!(work > 0.0)) return 0;
  if (work >= kMax) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(work);
}

}  // namespace ormela::jobs::site_work
