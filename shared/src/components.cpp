#include "components.hpp"

#include <array>
#include <span>

#include "put_name.hpp"
#include "wire_writes.hpp"

namespace ormela {
namespace {

using wire::write_materials;
using wire::write_optional_pair;
using wire::write_pair;
using wire::write_strings;

constexpr std::array<std::string_view, 4> kWorkOrderStatusNames = {"Pending", "Active", "Done",
                                                                   "Blocked"};

template <class E, std::size_t N>
std::optional<E> from_names(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Writes a table keyed by names (entity types, work kinds) as a map of strings to integers.
template <class K, std::size_t N>
void write_u32_map(MsgpackWriter& w, const OrderedMap<K, std::uint32_t, N>& map) {
  w.write_map_header(map.size());
  for (const auto& [key, value] : map) {
    w.write_str(key.as_str());
    w.write_uint(value);
  }
}

}  // namespace

std::string_view as_str(TileKind kind) { return kTileKindNames[static_cast<std::size_t>(kind)]; }
std::string_view as_str(CombatDisposition disposition) {
  return kCombatDispositionNames[static_cast<std::size_t>(disposition)];
}
std::string_view as_str(DesignationKind kind) {
  return kDesignationKindNames[static_cast<std::size_t>(kind)];
}
std::string_view as_str(ZoneType type) { return kZoneTypeNames[static_cast<std::size_t>(type)]; }
std::string_view as_str(WorkOrderStatus::Kind kind) {
  return kWorkOrderStatusNames[static_cast<std::size_t>(kind)];
}

std::optional<TileKind> tile_kind_from_str(std::string_view text) {
  return from_names<TileKind>(kTileKindNames, text);
}
std::optional<CombatDisposition> combat_disposition_from_str(std::string_view text) {
  return from_names<CombatDisposition>(kCombatDispositionNames, text);
}
std::optional<DesignationKind> designation_kind_from_str(std::string_view text) {
  return from_names<DesignationKind>(kDesignationKindNames, text);
}
std::optional<ZoneType> zone_type_from_str(std::string_view text) {
  return from_names<ZoneType>(kZoneTypeNames, text);
}

std::ostream& operator<<(std::ostream& out, TileKind kind) { return put_name(out, as_str(kind)); }
std::ostream& operator<<(std::ostream& out, CombatDisposition disposition) {
  return put_name(out, as_str(disposition));
}
std::ostream& operator<<(std::ostream& out, DesignationKind kind) {
  return put_name(out, as_str(kind));
}
std::ostream& operator<<(std::ostream& out, ZoneType type) { return put_name(out, as_str(type)); }

bool walkable(TileKind kind) { return kind != TileKind::Water; }

WorkPriorityTable default_work_preference_map() {
  WorkPriorityTable map;
  for (std::string_view kind : kDefaultWorkKinds) {
    map.insert_or_assign(WorkKindName(kind), kDefaultWorkPriority);
  }
  return map;
}

std::uint32_t WorkPreferences::get(std::string_view work_kind) const {
  const auto* p = preferences.get(work_kind);
  return p ? *p : 0;
}

std::uint32_t Skills::xp_for(std::string_view skill) const {
  const auto* p = xp.get(skill);
  return p ? *p : 0;
}

// ---- MovePath cursor ----------------------------------------------------------------------------

MovePath MovePath::from_single_area(std::string area, std::vector<I32Pair> steps) {
  MovePath path;
  path.segments.push_back(AreaStep{std::move(area), std::move(steps)});
  return path;
}

MovePath MovePath::from_segments(std::vector<AreaStep> segments) {
  MovePath path;
  for (auto& leg : segments) {
    if (!leg.steps.empty()) path.segments.push_back(std::move(leg));
  }
  return path;
}

bool MovePath::is_done() const { return seg_idx >= segments.size(); }

std::optional<std::pair<std::string, I32Pair>> MovePath::current_step() const {
  if (is_done()) return std::nullopt;
  const AreaStep& leg = segments[seg_idx];
  if (!leg.steps.empty()) {
    if (step_idx >= leg.steps.size()) return std::nullopt;
    return std::pair{leg.area, leg.steps[step_idx]};
  }
  for (std::size_t i = seg_idx + 1; i < segments.size(); ++i) {
    if (!segments[i].steps.empty()) return std::pair{segments[i].area, segments[i].steps[0]};
  }
  return std::nullopt;
}

void MovePath::advance() {
  while (seg_idx < segments.size()) {
    const AreaStep& leg = segments[seg_idx];
    if (leg.steps.empty()) {
      ++seg_idx;
      step_idx = 0;
      continue;
    }
    ++step_idx;
    if (step_idx >= leg.steps.size()) {
      ++seg_idx;
      step_idx = 0;
    }
    return;
  }
}

// ---- MessagePack form ---------------------------------------------------------------------------

void write(MsgpackWriter& w, const EntityType& v) { w.write_str(v.as_str()); }
void write(MsgpackWriter& w, TileKind v) { w.write_str(as_str(v)); }

namespace {

constexpr bool every_tile_name_fits() {
  for (const std::string_view name : kTileKindNames) {
    if (1 + name.size() > kTileFormBytes) return false;  // a short string's header is one byte
  }
  return true;
}
static_assert(every_tile_name_fits(), "a tile's encoded form must fit its slot");

// Each form is written by the writer itself, so a grid written from them has the writer's bytes.
TileForms make_tile_forms() {
  TileForms forms;
  for (std::size_t k = 0; k < kTileKindNames.size(); ++k) {
    MsgpackWriter w;
    write(w, static_cast<TileKind>(k));
    forms.size[k] = static_cast<std::uint8_t>(w.size());
    std::copy_n(w.bytes().begin(), w.size(), forms.bytes[k].begin());
  }
  return forms;
}

}  // namespace

const TileForms& tile_forms() {
  static const TileForms forms = make_tile_forms();
  return forms;
}
void write(MsgpackWriter& w, CombatDisposition v) { w.write_str(as_str(v)); }
void write(MsgpackWriter& w, DesignationKind v) { w.write_str(as_str(v)); }
void write(MsgpackWriter& w, ZoneType v) { w.write_str(as_str(v)); }

void write(MsgpackWriter& w, const WorkOrderStatus& v) {
  if (v.kind == WorkOrderStatus::Kind::Blocked) {
    w.write_map_header(1);
    w.write_str(as_str(v.kind));
    w.write_str(v.reason);
  } else {
    w.write_str(as_str(v.kind));
  }
}

void write(MsgpackWriter& w, const Position& v) {
  w.write_array_header(3);
  w.write_int(v.x);
  w.write_int(v.y);
  w.write_str(v.area);
}

void write(MsgpackWriter& w, const Render& v) {
  w.write_array_header(5);
  w.write_uint(v.sprite_x);
  w.write_uint(v.sprite_y);
  w.write_uint(v.width);
  w.write_uint(v.height);
  w.write_uint(v.layer);
}

void write(MsgpackWriter& w, const Name& v) {
  w.write_array_header(3);
  w.write_str(v.full);
  w.write_str(v.first);
  w.write_str(v.last);
}

void write(MsgpackWriter& w, const Tile& v) {
  w.write_array_header(1);
  write(w, v.kind);
}

void write(MsgpackWriter& w, const Size& v) {
  w.write_array_header(2);
  w.write_uint(v.width);
  w.write_uint(v.height);
}

void write(MsgpackWriter& w, const MovementCost& v) {
  w.write_array_header(1);
  w.write_uint(v.cost);
}

void write(MsgpackWriter& w, const Pawn& v) {
  w.write_array_header(2);
  w.write_f64(v.energy);
  w.write_str(v.activity);
}

void write(MsgpackWriter& w, const Eyes& v) {
  w.write_array_header(1);
  w.write_uint(v.radius_tiles);
}

void write(MsgpackWriter& w, const Hunger& v) {
  w.write_array_header(2);
  w.write_f64(v.current);
  w.write_f64(v.max);
}

void write(MsgpackWriter& w, const Tiredness& v) {
  w.write_array_header(2);
  w.write_f64(v.current);
  w.write_f64(v.max);
}

void write(MsgpackWriter& w, const Vitality& v) {
  w.write_array_header(2);
  w.write_f64(v.current);
  w.write_f64(v.max);
}

void write(MsgpackWriter& w, const Mood& v) {
  w.write_array_header(1);
  w.write_f64(v.current);
}

void write(MsgpackWriter& w, const Sleeping&) { w.write_array_header(0); }

void write(MsgpackWriter& w, const WorkPreferences& v) {
  w.write_array_header(1);
  write_u32_map(w, v.preferences);
}

void write(MsgpackWriter& w, const Skills& v) {
  w.write_array_header(1);
  write_u32_map(w, v.xp);
}

void write(MsgpackWriter& w, const AreaStep& v) {
  w.write_array_header(2);
  w.write_str(v.area);
  w.write_array_header(v.steps.size());
  w.write_int_pairs(std::span<const I32Pair>(v.steps));
}

void write(MsgpackWriter& w, const MovePath& v) {
  w.write_array_header(3);
  w.write_array_header(v.segments.size());
  for (const auto& leg : v.segments) write(w, leg);
  w.write_uint(v.seg_idx);
  w.write_uint(v.step_idx);
}

void write(MsgpackWriter& w, const Owner& v) {
  w.write_array_header(1);
  w.write_str(v.id);
}

void write(MsgpackWriter& w, const Reserved& v) {
  w.write_array_header(1);
  w.write_str(v.by);
}

void write(MsgpackWriter& w, const Inventory& v) {
  w.write_array_header(2);
  write_strings(w, v.items);
  w.write_uint(v.capacity);
}

void write(MsgpackWriter& w, const ItemStack& v) {
  w.write_array_header(2);
  w.write_uint(v.count);
  w.write_uint(v.max);
}

void write(MsgpackWriter& w, const Edible& v) {
  w.write_array_header(1);
  w.write_f64(v.nutrition);
}

void write(MsgpackWriter& w, const Perishable& v) {
  w.write_array_header(1);
  w.write_uint(v.expires_at_tick);
}

void write(MsgpackWriter& w, const LeisureItem& v) {
  w.write_array_header(1);
  w.write_f64(v.quality);
}

void write(MsgpackWriter& w, const Sleepable& v) {
  w.write_array_header(1);
  w.write_f64(v.recovery_rate);
}

void write(MsgpackWriter& w, const Harvestable& v) {
  w.write_array_header(2);
  w.write_bool(v.harvestable);
  w.write_uint(v.work_required);
}

void write(MsgpackWriter& w, const Choppable& v) {
  w.write_array_header(1);
  w.write_uint(v.work_required);
}

void write(MsgpackWriter& w, const Mineable& v) {
  w.write_array_header(1);
  w.write_uint(v.work_required);
}

void write(MsgpackWriter& w, const Designated& v) {
  w.write_array_header(2);
  write(w, v.kind);
  w.write_str(v.owner_id);
}

void write(MsgpackWriter& w, const Zone& v) {
  w.write_array_header(4);
  write(w, v.zone_type);
  w.write_uint(v.width);
  w.write_uint(v.height);
  w.write_bool(v.replant_trees);
}

void write(MsgpackWriter& w, const Buildable& v) {
  w.write_array_header(7);
  write_materials(w, v.requirements);
  w.write_f64(v.work_required);
  w.write_bool(v.creates_interior);
  write_optional_pair(w, v.door_offset);
  write_optional_pair(w, v.interior_size);
  write_optional_pair(w, v.portal_offset);
  w.write_bool(v.drag_to_build);
}

void write(MsgpackWriter& w, const UnderConstruction& v) {
  w.write_array_header(2);
  w.write_f64(v.work_done);
  write_materials(w, v.needed);
}

void write(MsgpackWriter& w, const Plantable& v) {
  w.write_array_header(2);
  write_materials(w, v.requirements);
  w.write_f64(v.work_required);
}

void write(MsgpackWriter& w, const BeingPlanted& v) {
  w.write_array_header(2);
  w.write_f64(v.work_done);
  write_materials(w, v.needed);
}

void write(MsgpackWriter& w, const InteriorLayout& v) {
  w.write_array_header(3);
  w.write_array_header(v.walls.size());
  for (const auto& row : v.walls) {
    w.write_array_header(row.size());
    for (bool wall : row) w.write_bool(wall);
  }
  w.write_uint(v.door_x);
  w.write_uint(v.door_y);
}

void write(MsgpackWriter& w, const Workshop& v) {
  w.write_array_header(3);
  w.write_str(v.workshop_type);
  w.write_uint(v.queue_count);
  w.write_uint(v.pickup_radius);
}

void write(MsgpackWriter& w, const WorkshopState& v) {
  w.write_array_header(4);
  write_strings(w, v.queue);
  w.write_f64(v.work_done);
  w.write_f64(v.work_required);
  write_u32_map(w, v.craft_inputs_delivered);
}

void write(MsgpackWriter& w, const SuspendedWorkOrder& v) {
  w.write_array_header(2);
  w.write_uint(v.paused_at_tick);
  w.write_str(v.reason);
}

void write(MsgpackWriter& w, const Growable& v) {
  w.write_array_header(4);
  w.write_f64(v.current);
  w.write_f64(v.max);
  w.write_uint(v.stage);
  w.write_uint(v.stages);
}

void write(MsgpackWriter& w, const GrowthSprites& v) {
  w.write_array_header(1);
  w.write_array_header(v.stages.size());
  w.write_int_pairs(std::span<const U32Pair>(v.stages));
}

void write(MsgpackWriter& w, const Teleporter& v) {
  w.write_array_header(4);
  w.write_str(v.to_area);
  w.write_int(v.to_x);
  w.write_int(v.to_y);
  w.write_str(v.label);
}

void write(MsgpackWriter& w, const PortalLink& v) {
  w.write_array_header(1);
  w.write_bool(v.is_open);
}

void write(MsgpackWriter& w, const PortalOfferRef& v) {
  w.write_array_header(2);
  w.write_str(v.portal_id);
  w.write_str(v.player_id);
}

void write(MsgpackWriter& w, const PendingPortalOffers& v) {
  w.write_array_header(2);
  w.write_array_header(v.incoming.size());
  for (const auto& offer : v.incoming) write(w, offer);
  if (v.outgoing) {
    write(w, *v.outgoing);
  } else {
    w.write_nil();
  }
}

void write(MsgpackWriter& w, const Faction& v) {
  w.write_array_header(2);
  w.write_str(v.id);
  w.write_str(v.display_name);
}

void write(MsgpackWriter& w, const FactionGoal& v) {
  w.write_array_header(2);
  w.write_str(v.def_id);
  w.write_str(v.area_id);
}

void write(MsgpackWriter& w, const FactionGoals& v) {
  w.write_array_header(1);
  w.write_array_header(v.goals.size());
  for (const auto& goal : v.goals) write(w, goal);
}

void write(MsgpackWriter& w, const WorkOrder& v) {
  w.write_array_header(3);
  w.write_str(v.directive);
  write(w, v.status);
  if (v.detail) {
    w.write_str(*v.detail);
  } else {
    w.write_nil();
  }
}

void write(MsgpackWriter& w, const FactionWorkOrders& v) {
  w.write_array_header(1);
  w.write_array_header(v.orders.size());
  for (const auto& order : v.orders) write(w, order);
}

void write(MsgpackWriter& w, const FarmPlot& v) {
  w.write_array_header(3);
  w.write_str(v.area_id);
  w.write_str(v.plant);
  w.write_array_header(4);
  w.write_int(std::get<0>(v.rect));
  w.write_int(std::get<1>(v.rect));
  w.write_uint(std::get<2>(v.rect));
  w.write_uint(std::get<3>(v.rect));
}

void write(MsgpackWriter& w, const PlannerState& v) {
  w.write_array_header(2);
  w.write_uint(v.last_run_tick);
  w.write_array_header(v.farm_plots.size());
  for (const auto& plot : v.farm_plots) write(w, plot);
}

}  // namespace ormela
