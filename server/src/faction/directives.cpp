/*
 * Carries out a faction's directives: run_directive picks a handler by the kind text, and the
 * handler checks its parameters, then creates, designates or queues what is wanted in the goal's
 * area. The outcome comes back as a WorkOrder built by done or blocked, so a refusal is a reason
 * to show and not an error to catch. The zone and building handlers look for an existing result
 * before asking about limits, so a faction at its limit still reports them as done.
 */
#include "faction/directives.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "faction/crops.hpp"
#include "faction/placement.hpp"
#include "utils/log.hpp"
#include "orders/actions.hpp"
#include "orders/colony_orders.hpp"
#include "orders/placement_bounds.hpp"
#include "world/designation.hpp"
#include "world/designation_kinds.hpp"
#include "world/game_world.hpp"
#include "world/queries.hpp"

namespace ormela::faction {

using world::Rect;

namespace {

using world::Entity;

std::string labelled(std::string_view kind, std::string_view argument) {
  return std::string(kind) + ":" + std::string(argument);
}

// Takes the larger of the two axis distances, so a radius describes a square: (3, -5) lies 5 away
// from (0, 0). The parameters are 64 bits wide because the difference of two 32-bit coordinates
// may not fit in 32.
std::int64_t chebyshev(std::int64_t x, std::int64_t y, std::int64_t ax, std::int64_t ay) {
  return std::max(std::abs(x - ax), std::abs(y - ay));
}

}  // namespace

WorkOrder done(std::string label, std::string detail) {
  return WorkOrder{std::move(label), WorkOrderStatus::done(), std::move(detail)};
}

// The reason travels inside the status and the detail stays empty, whereas done puts its text in
// the detail.
WorkOrder blocked(std::string label, std::string reason) {
  return WorkOrder{std::move(label), WorkOrderStatus::blocked(std::move(reason)), std::nullopt};
}

// A directive without a gate behaves as if it had kGateUntilSatisfied, and another gate value does
// not stop it. Missing sensor results do not stop it either, so work goes on when nothing was
// measured.
bool gate_stops(const registry::DirectiveDef& directive, const std::optional<CombinedSensorResult>& sensors) {
  const bool gated = !directive.gate || *directive.gate == kGateUntilSatisfied;
  return gated && sensors && sensors->satisfied;
}

std::string rect_text(const Rect& rect) {
  const auto& [x, y, w, h] = rect;
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) +
         ")";
}

Rect map_wide_rect(const world::GameWorld& world, std::string_view area) {
  const MapBounds bounds = map_bounds(world, area);
  return Rect{0, 0, static_cast<std::uint32_t>(bounds.width), static_cast<std::uint32_t>(bounds.height)};
}

std::optional<Entity> find_faction_workshop(const world::GameWorld& world, std::string_view faction_id,
                                            std::string_view area, std::string_view workshop_kind) {
  // The workshops of the area, in store order: the first that fits.
  for (const Entity e : world.candidates().in_area(world::CandidateClass::Workshop, area)) {
    const Workshop* workshop = world.ecs.get<Workshop>(e);
    // Kind and owner must both fit; another faction's workshop of the right kind is passed over
    // and the search goes on.
    if (workshop == nullptr || workshop->workshop_type != workshop_kind) continue;
    if (owned_by(world, e, faction_id)) return e;
  }
  return std::nullopt;
}

bool designation_target_matches(const world::GameWorld& world, Entity entity, DesignationKind kind) {
  // A kind without a faction_target matches no entity at all.
  const auto faction_target = world::designation_kind(kind).faction_target;
  return faction_target != nullptr && faction_target(world.ecs, entity);
}

bool within_radius(std::int32_t x, std::int32_t y, std::int32_t anchor_x, std::int32_t anchor_y,
                   std::int32_t radius) {
  return chebyshev(x, y, anchor_x, anchor_y) <= radius;
}

// Kinds are compared as exact text. An unknown one is blocked with its own text in the reason, so
// a misspelt directive can be recognised from its work order.
WorkOrder run_directive(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive) {
  const std::string_view kind = directive.kind;
  if (kind == kEnsureZone) return ensure_zone(world, call, directive);
  if (kind == kEnsureCrop) return ensure_crop(world, call, directive);
  if (kind == kEnsureDesignation) return ensure_designation(world, call, directive);
  if (kind == kEnsureBuild) return ensure_build(world, call, directive);
  if (kind == kEnsureCraft) return ensure_craft(world, call, directive);
  return blocked(std::string(kind), "unknown directive kind '" + std::string(kind) + "'");
}

WorkOrder ensure_zone(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive) {
  const std::optional<ZoneType> zone_type =
      directive.zone_type ? zone_type_from_str(*directive.zone_type) : std::nullopt;
  // An absent text and an unrecognised one both arrive here as an empty value and share one
  // refusal.
  if (!zone_type) return blocked(std::string(kEnsureZone), "missing/unknown zone_type");
  std::string label = labelled(kEnsureZone, as_str(*zone_type));
  const std::string& area = call.goal.area_id;

  // One zone of the type is enough, whatever its size or place, so a changed size in the directive
  // does not lead to a second zone.
  if (auto existing = faction_owned_zone(world, call.faction_id, area, *zone_type)) {
    return done(std::move(label), std::move(existing->first));
  }
  if (std::optional<std::string> full = orders::zone_bound_refusal(world, call.faction_id)) {
    return blocked(std::move(label), std::move(*full));
  }
  const std::vector<Rect> excluded = world::faction_owned_zone_rects(world, call.faction_id, area);
  Rect rect;
  // A map-wide zone takes the whole area without a search and without regard to the faction's
  // other zones; the excluded rectangles matter only to the sized placement.
  if (directive.placement == kPlacementMapWide) {
    rect = map_wide_rect(world, area);
  } else {
    const auto [w, h] = directive.size.value_or(U32Pair{kDefaultZoneWidth, kDefaultZoneHeight});
    rect = find_clear_rect(world, area, call.anchor_x, call.anchor_y, w, h, excluded, std::nullopt);
    // The search returns a rectangle even when none is free, so its answer must be tested before a
    // zone is created from it.
    if (!rect_fits_placement(world, area, rect, std::nullopt, excluded)) {
      return blocked(std::move(label), std::string(kNoFreePlacement));
    }
  }
  const auto& [x, y, w, h] = rect;
  std::string id = orders::create_faction_zone(world, call.faction, area, x, y, w, h, *zone_type);
  utils::log_line("[faction] " + utils::log_quoted(call.faction_id) + " established " +
                  std::string(as_str(*zone_type)) + " zone in " + utils::log_quoted(area) + " at " + rect_text(rect));
  return done(std::move(label), std::move(id));
}

WorkOrder ensure_designation(world::GameWorld& world, const DirectiveCall& call,
                             const registry::DirectiveDef& directive) {
  const std::optional<DesignationKind> kind =
      directive.designation ? designation_kind_from_str(*directive.designation) : std::nullopt;
  if (!kind) return blocked(std::string(kEnsureDesignation), "missing/unknown designation");
  std::string label = labelled(kEnsureDesignation, as_str(*kind));
  // Stops before the search, so a satisfied directive marks nothing new.
  if (gate_stops(directive, call.sensors)) return done(std::move(label), "satisfied");

  const std::int32_t radius = directive.radius.value_or(kDefaultDesignationRadius);
  const std::uint32_t cap = directive.max_targets.value_or(kDefaultMaxTargets);
  const std::string& area = call.goal.area_id;

  // Nearest first, and equally near ones in store order: by (distance, slot).
  std::vector<std::pair<std::int64_t, Entity>> candidates;
  // A kind that factions cannot target leaves the list empty, and the order ends as done with +0.
  if (world::designation_kind(*kind).faction_target != nullptr) {
    // The square within the radius of the anchor, whatever else the area holds.
    const std::int64_t r = radius;
    // The corners are computed in 64 bits, since an anchor near the 32-bit limit plus the radius
    // would overflow.
    for (const Entity e : world.entities_in_rect(area, std::int64_t{call.anchor_x} - r, std::int64_t{call.anchor_y} - r,
                                                 std::int64_t{call.anchor_x} + r, std::int64_t{call.anchor_y} + r)) {
      // Whether it is a target is asked first, so that the position of anything else is not read.
      // Everything the cell index lists for the area stands in it.
      if (!designation_target_matches(world, e, *kind) || world.ecs.has<Designated>(e)) continue;
      const Position* pos = world.ecs.get<Position>(e);
      if (pos == nullptr) continue;
      // The query goes by cells, this test by the entity's own Position, so the distance sorted on
      // below stays within the radius.
      if (!within_radius(pos->x, pos->y, call.anchor_x, call.anchor_y, radius)) continue;
      candidates.emplace_back(chebyshev(pos->x, pos->y, call.anchor_x, call.anchor_y), e);
    }
  }
  // std::sort may reorder equal elements, so ties are settled by index to make the order
  // repeatable. Distances 2, 1, 2 with indices 9, 30, 4 come out as 30, 4, 9.
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.index < b.second.index;
  });

  std::uint32_t designated = 0;
  for (const auto& [distance, target] : candidates) {
    // The cap limits one pass, not the total: of 12 candidates with a cap of 5 the five nearest
    // are marked. Entities already designated were skipped above and do not count, so the next
    // pass may mark five more.
    if (designated >= cap) break;
    // Marking starts only after the list is complete, so the world is not changed while the query
    // result is being walked.
    world::designate_entity(world, target, *kind, std::string(call.faction_id));
    ++designated;
  }
  if (designated > 0) {
    utils::log_line("[faction] " + utils::log_quoted(call.faction_id) + " designated " + std::to_string(designated) +
                    " " + std::string(as_str(*kind)) + " targets near camp in " + utils::log_quoted(area));
  }
  return done(std::move(label),
              "+" + std::to_string(designated) + " this pass (cap " + std::to_string(cap) + ")");
}

WorkOrder ensure_build(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive) {
  if (!directive.building) return blocked(std::string(kEnsureBuild), "missing building");
  const std::string& building = *directive.building;
  std::string label = labelled(kEnsureBuild, building);
  const std::string& area = call.goal.area_id;
  // A single building of this kind in the area satisfies the directive. This is asked before the
  // site bound, so a full faction is not blocked over something it already has.
  if (world::count_faction_buildings(world, call.faction_id, area, building) > 0) {
    return done(std::move(label), "already exists");
  }
  if (std::optional<std::string> full = orders::site_bound_refusal(world, call.faction_id)) {
    return blocked(std::move(label), std::move(*full));
  }

  // A building without a definition is placed as 1 by 1 with no openings and still goes on to the
  // order, whose refusal, if there is one, becomes the reason.
  const registry::EntityDef* def = world.registry.get(building);
  const std::uint32_t w = def != nullptr ? def->render.width : 1;
  const std::uint32_t h = def != nullptr ? def->render.height : 1;
  const std::vector<Rect> excluded = world::faction_owned_zone_rects(world, call.faction_id, area);
  // A spot whose door or portal cell lies off the map is passed over, as a blocked one is: the
  // order would refuse it.
  std::vector<I32Pair> openings;
  if (def != nullptr && def->buildable) {
    for (const orders::Opening& opening : orders::building_openings(*def->buildable)) openings.push_back(opening.offset);
  }
  const Rect spot = find_clear_rect(world, area, call.anchor_x, call.anchor_y, w, h, excluded, std::nullopt, openings);
  // The test takes the same exclusions and openings as the search; with fewer, a fallback spot
  // could pass although the search had rejected it.
  if (!rect_fits_placement(world, area, spot, std::nullopt, excluded, openings)) {
    return blocked(std::move(label), std::string(kNoFreePlacement));
  }
  const auto& [x, y, sw, sh] = spot;
  // Only the corner is handed over; the width and height served to find the spot.
  world::Result<std::string> made = orders::create_faction_construction(world, call.faction, area, building, x, y);
  // A spot that fits can still be refused by the order's own rules, and that message is passed on
  // as the reason.
  if (!made) return blocked(std::move(label), std::move(made).refusal().message);

  utils::log_line("[faction] " + utils::log_quoted(call.faction_id) + " placed " + building + " blueprint at (" +
                  std::to_string(x) + "," + std::to_string(y) + ") in " + utils::log_quoted(area));
  return done(std::move(label), std::move(*made));
}

WorkOrder ensure_craft(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive) {
  if (!directive.recipe) return blocked(std::string(kEnsureCraft), "missing recipe");
  const std::string& recipe = *directive.recipe;
  // The view points into the directive or at the default constant, both of which outlive this
  // call.
  const std::string_view workshop_kind = directive.workshop ? std::string_view(*directive.workshop) : kDefaultWorkshop;
  std::string label = labelled(kEnsureCraft, recipe);
  if (gate_stops(directive, call.sensors)) return done(std::move(label), "satisfied");

  const std::string& area = call.goal.area_id;
  const std::optional<Entity> workshop = find_faction_workshop(world, call.faction_id, area, workshop_kind);
  // A missing workshop is reported and not built here; that takes a separate ensure_build
  // directive.
  if (!workshop) {
    return blocked(std::move(label), "no faction-owned " + std::string(workshop_kind) + " in '" + area + "'");
  }
  world::Result<bool> queued = orders::queue_recipe_on_workshop(world, *workshop, recipe);
  if (!queued) return blocked(std::move(label), std::move(queued).refusal().message);
  // The result has two levels: a refusal was handled above, while false means the recipe was
  // already in the queue, which also counts as done.
  return done(std::move(label), *queued ? "queued" : "already queued");
}

}  // namespace ormela::faction
