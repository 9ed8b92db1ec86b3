#pragma once

// The step machine that Construct and Plant jobs share: fetch the materials a site (a blueprint or
// a planting site) still needs, one material row at a time, deliver them, then do the work.
//
//   state 0: the first row's material: carried already -> walk to the site (2); else walk next to
//            the nearest item of it (1); none found -> blocked "Missing {material}"; no rows left ->
//            walk to the site (10)
//   state 1: the nearest item of it: the pawn stands beside it (the one it walked to) -> pick up as
//            much of it as the row needs (2); else (the item walked to is gone) walk next to it (1);
//            none left -> carried stock goes to the site (2), else blocked
//   state 2: walk next to the site (3)
//   state 3: deliver (4); a delivery the pawn would begin away from the site walks to it again (3)
//   state 4: take the rows afresh from the site; rows left -> state 0 in the same call; none -> walk
//            to the site (10)
//   state 10: the work, for the work the site still lacks (11)
//   state 11 and any other: the job is done
// Nothing is kept between calls but the state and the rows: every call searches again, and an item
// is picked up only from beside it, never from cells away or across a portal. A walk that cannot
// start blocks the job on its site, so the site is suspended instead of offered again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "world/job_model.hpp"
#include "jobs/target_search.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::jobs::site_work {

using world::Entity;

inline constexpr std::uint32_t kChooseMaterial = 0;
inline constexpr std::uint32_t kPickUpMaterial = 1;
inline constexpr std::uint32_t kCarryToSite = 2;
inline constexpr std::uint32_t kDeliverAtSite = 3;
inline constexpr std::uint32_t kAfterDelivery = 4;
inline constexpr std::uint32_t kWork = 10;
inline constexpr std::uint32_t kDone = 11;

// Ticks, before the pawn's skill, of picking material up and of delivering it, and their skill.
inline constexpr double kPickUpWork = 6.0;
inline constexpr double kDeliverWork = 8.0;
inline constexpr std::string_view kCarrySkill = "Haul";
// The work ticks, before the pawn's skill, of a site that lacks its progress or requirement record.
inline constexpr double kDefaultSiteWork = 60.0;
// Why a job whose walk to its site cannot start ends.
inline constexpr std::string_view kSiteUnreachable = "Site unreachable";
// Why a job ends whose walks to material or input items kept failing.
inline constexpr std::string_view kMaterialsUnreachable = "Materials unreachable";

// After the walk to a material or input item failed: the item joins the job's exclude set, and
// the job may go on choosing (none); the eighth excluded item ends it `Blocked` with
// kMaterialsUnreachable on the site, so the site is suspended instead of offered again at once.
std::optional<world::JobAction> exclude_or_give_up(world::Job& job, Entity item, Entity site);

enum class SiteKind : std::uint8_t { Construction, Planting };

// One planning step of a Construct (Construction) or Plant (Planting) job.
world::JobAction fsm(world::GameWorld& world, Entity pawn, world::Job& job, SiteKind kind);

// A walk to material, or a pick-up, that cannot start leaves its item out and chooses another: with
// none left the job blocks on its site with "Missing {material}", at the eighth left out with
// "Materials unreachable". A delivery that cannot start (begun away from the site) walks next to
// the site again (delivery_begun_away). A walk to the site that cannot start, and work that the
// pawn would begin away from the site (work_begun_away), block it with "Site unreachable". Other
// tasks are left to the general rule.
std::optional<world::JobAction> on_start_failed(world::GameWorld& world, Entity pawn, world::Job& job,
                                                const world::Task& task, SiteKind kind);

// The answer of a site job (building, planting, crafting) whose work on its site cannot begin because the
// pawn does not stand beside the site in the site's area: the walk next to the site ended
// elsewhere, as it does when no cell beside the site can be reached on the site's side, and walking
// it again would end there again; the job blocks on the site with "Site unreachable". None for a
// task that is not the site's work (a pick-up or a delivery, or a task begun anywhere).
std::optional<world::JobAction> work_begun_away(const world::Task& task, Entity site);

// The answer of a site job whose delivery to its (existing) site cannot begin: the pawn does not
// stand beside the site in its area (a job loaded or planned elsewhere, say across a portal). The
// job walks next to the site again, and `deliver_state` delivers on arrival. None for other tasks.
std::optional<world::JobAction> delivery_begun_away(const world::GameWorld& world, Entity pawn, world::Job& job,
                                                    const world::Task& task, Entity site,
                                                    std::uint32_t deliver_state);

// What a site job's walk cut short at a goal cell that has come to block is aimed at again: a walk
// to material (the job at its pick-up step) beside the nearest item of the row's material found
// from where the pawn stands, as the pick-up step would walk to it (none when no item is left); any
// other walk beside the site.
std::optional<world::task::MoveTo> aim_cut_walk(world::GameWorld& world, Entity pawn, const world::Job& job,
                                                const world::task::MoveTo& cut, SiteKind kind);

// The item a pick-up that could not start was to take; none for other tasks.
std::optional<Entity> pick_up_refused(const world::Task& task);

// The walk to the cell next to the footprint (area, origin and size) nearest the pawn.
world::JobAction walk_next_to(const world::GameWorld& world, Entity pawn, Footprint footprint);

// The walk next to an item found on the map (it is worked from next to its own cell).
world::JobAction walk_to_item(const world::GameWorld& world, Entity pawn, const world::NearestTarget& item);

// The walk next to the item when the pawn does not stand beside it in its area (stands_beside);
// none when it does, and the item is picked up where the pawn stands.
std::optional<world::JobAction> walk_unless_beside(const world::GameWorld& world, Entity pawn,
                                                   const world::NearestTarget& item);

// The reason text of a site that lacks a material.
std::string missing_material(std::string_view material);

// A work amount as whole ticks: truncated toward zero and held to 0 ... 4294967295 (a value that is
// not a number counts as 0).
std::uint32_t whole_ticks(double work);

}  // namespace ormela::jobs::site_work
