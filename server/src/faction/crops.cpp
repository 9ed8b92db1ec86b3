/*
 * Keeps up to a maximum number of plants on one rectangle for a faction and reports the result as
 * a work order. ensure_crop settles the label and the maximum, then one of two paths finds the
 * rectangle: the faction's Forestry zone as it stands, or a farm plot from reserve_plot, which
 * remembers it in PlannerState. Both paths then either just count the plants, when the gate is
 * satisfied, or sow through sow_forestry_trees.
 */
#include "faction/crops.hpp"

#include <utility>

#include "faction/placement.hpp"
#include "orders/placement_bounds.hpp"
#include "utils/log.hpp"
#include "world/game_world.hpp"

namespace ormela::faction {

using world::Rect;

namespace {

// With 7 live, a maximum of 9 and 2 sown the text is 7/9 live (+2).
std::string live_detail(std::uint32_t live, std::uint32_t maximum, std::uint32_t sown) {
  return std::to_string(live) + "/" + std::to_string(maximum) + " live (+" + std::to_string(sown) + ")";
}

void log_sowing(std::string_view faction_id, std::uint32_t sown, std::string_view plant, std::string_view where,
                const Rect& rect, std::uint32_t live, std::uint32_t maximum) {
  utils::log_line("[faction] " + utils::log_quoted(faction_id) + " sowed " + std::to_string(sown) + " " +
                  std::string(plant) + " in " + std::string(where) + " " + rect_text(rect) + " (" +
                  std::to_string(live) + "/" + std::to_string(maximum) + ")");
}

// A sowing that placed nothing while the plot wanted more because the faction holds as many open
// sites as it may: the directive is blocked with the bound's text.
std::optional<std::string> sowing_stopped_by_bound(const world::GameWorld& world, std::string_view faction_id,
                                                   const building::SowResult& result, std::uint32_t maximum) {
  // The bound is asked about only when nothing was planted and the plot is short, such as 0
  // planted with 4 of 9 occupied. A sowing that placed even one plant is reported as done. If the
  // bound is not reached either, the result is empty and the order is done as well.
  if (result.planted > 0 || result.occupied >= maximum) return std::nullopt;
  return orders::site_bound_refusal(world, faction_id);
}

WorkOrder crop_in_forestry_zone(world::GameWorld& world, const DirectiveCall& call,
                                const registry::DirectiveDef& directive, std::string label, std::uint32_t maximum) {
  const std::string& area = call.goal.area_id;
  const std::string& plant = *directive.plant;
  const auto zone = faction_owned_zone(world, call.faction_id, area, ZoneType::Forestry);
  if (!zone) return blocked(std::move(label), "no faction-owned Forestry zone (create it before ensure_crop)");
  const Rect& rect = zone->second;
  // The zone being sown must not appear among the excluded rectangles, or no cell in it could be
  // used, so Forestry is left out of them.
  const std::vector<Rect> excluded =
      world::faction_owned_zone_rects_except(world, call.faction_id, area, ZoneType::Forestry);

  building::SowResult result;
  // A satisfied gate stops the sowing but not the report: the plants are still counted, so the
  // work order shows the live number.
  if (gate_stops(directive, call.sensors)) {
    result.occupied = building::forestry_plot_occupancy(world, call.faction_id, area, rect).count;
  } else {
    result = building::sow_forestry_trees(world, call.faction, call.faction_id, area, rect, plant, maximum, excluded);
    if (auto full = sowing_stopped_by_bound(world, call.faction_id, result, maximum)) {
      return blocked(std::move(label), std::move(*full));
    }
  }
  // Logged only when something was sown, so repeated passes over a full zone stay silent.
  if (result.planted > 0) log_sowing(call.faction_id, result.planted, plant, "forestry zone", rect, result.occupied, maximum);
  return done(std::move(label), live_detail(result.occupied, maximum, result.planted));
}

WorkOrder crop_on_farm_plot(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive,
                            std::string label, std::uint32_t maximum) {
  const std::string& area = call.goal.area_id;
  const std::string& plant = *directive.plant;
  std::optional<Rect> bounding;
  std::vector<Rect> excluded;
  // In this placement the plot has to lie inside the Harvest zone, which therefore becomes the
  // bounding rectangle and is left out of the excluded ones. With other placements there is no
  // bounding, and the plot keeps clear of the faction's zones.
  if (directive.placement == kPlacementInHarvestZone) {
    const auto zone = faction_owned_zone(world, call.faction_id, area, ZoneType::Harvest);
    if (!zone) return blocked(std::move(label), "no faction-owned Harvest zone (create it before ensure_crop)");
    bounding = zone->second;
    excluded = world::faction_owned_zone_rects_except(world, call.faction_id, area, ZoneType::Harvest);
  } else {
    excluded = world::faction_owned_zone_rects(world, call.faction_id, area);
  }
  const auto [w, h] = directive.plot_size.value_or(U32Pair{kDefaultPlotWidth, kDefaultPlotHeight});
  // The plot is settled before the gate is looked at, because counting needs a rectangle just as
  // sowing does. Even a satisfied directive therefore reserves its plot on the first run.
  const Rect plot = reserve_plot(world, call.faction, area, plant, w, h, call.anchor_x, call.anchor_y, excluded, bounding);

  building::SowResult result;
  if (gate_stops(directive, call.sensors)) {
    // A plot counts its plants as a forestry zone does: the faction's, whatever their kind.
    result.occupied = building::forestry_plot_occupancy(world, call.faction_id, area, plot).count;
  } else {
    result = building::sow_forestry_trees(world, call.faction, call.faction_id, area, plot, plant, maximum, excluded,
                                       bounding);
    if (auto full = sowing_stopped_by_bound(world, call.faction_id, result, maximum)) {
      return blocked(std::move(label), std::move(*full));
    }
  }
  if (result.planted > 0) log_sowing(call.faction_id, result.planted, plant, "farm plot", plot, result.occupied, maximum);
  return done(std::move(label), live_detail(result.occupied, maximum, result.planted));
}

}  // namespace

WorkOrder ensure_crop(world::GameWorld& world, const DirectiveCall& call, const registry::DirectiveDef& directive) {
  // Both paths read the plant without testing it again, so a directive without one must end here.
  if (!directive.plant) return blocked(std::string(kEnsureCrop), "missing plant");
  std::string label = std::string(kEnsureCrop) + ":" + *directive.plant;
  const auto [plot_w, plot_h] = directive.plot_size.value_or(U32Pair{kDefaultPlotWidth, kDefaultPlotHeight});
  // Without max_plants the capacity of the plot size is used, 5 by 5 unless the directive says
  // otherwise. This holds for the forestry path too, where the size of the zone itself does not
  // enter.
  const std::uint32_t maximum = directive.max_plants.value_or(building::corridor_capacity(plot_w, plot_h));
  if (directive.placement == kPlacementInForestryZone) {
    return crop_in_forestry_zone(world, call, directive, std::move(label), maximum);
  }
  return crop_on_farm_plot(world, call, directive, std::move(label), maximum);
}

Rect reserve_plot(world::GameWorld& world, world::Entity faction, std::string_view area, std::string_view plant,
                  std::uint32_t w, std::uint32_t h, std::int32_t anchor_x, std::int32_t anchor_y,
                  const std::vector<Rect>& excluded, const std::optional<Rect>& bounding) {
  if (const PlannerState* state = world.ecs.get<PlannerState>(faction)) {
    for (const FarmPlot& plot : state->farm_plots) {
      // The stored rectangle is returned unchanged: a different size, anchor, exclusion or
      // bounding in a later call neither moves nor resizes the plot.
      if (plot.area_id == area && plot.plant == plant) return plot.rect;
    }
  }
  const Rect plot = find_clear_rect(world, area, anchor_x, anchor_y, w, h, excluded, bounding);
  // The state is fetched again after the search instead of holding a pointer across it. A faction
  // without one still gets a plot, but nothing is remembered and the next call searches afresh.
  if (PlannerState* state = world.ecs.get<PlannerState>(faction)) {
    state->farm_plots.push_back(FarmPlot{std::string(area), std::string(plant), plot});
  }
  return plot;
}

}  // namespace ormela::faction
