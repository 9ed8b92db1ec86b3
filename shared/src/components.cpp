/*
 * Turns the component enums into names and back, walks a path's cursor, and writes enum values and
 * work order states as MessagePack. An enum's value is the index into its name table, and both the
 * stream operators and the MessagePack writers go through as_str, so the two forms agree. The
 * encoded tile forms are built once by the ordinary tile writer and then shared by reference.
 */
#include "components.hpp"

#include <array>

#include "put_name.hpp"

namespace ormela {
namespace {

// Must stay in the order of WorkOrderStatus::Kind, because as_str indexes it by the enum's value.
constexpr std::array<std::string_view, 4> kWorkOrderStatusNames = {"Pending", "Active", "Done",
                                                                   "Blocked"};

// Inverse of as_str: the index of the first equal name becomes the variant, so "Sand" at index 2
// of the tile names gives TileKind::Sand.
template <class E, std::size_t N>
std::optional<E> from_names(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

// The index is not range-checked, so the value must be a declared variant; the same holds for the
// overloads below.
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

// A stored priority of 0 and a missing kind look the same to the caller.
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
    // Dropping empty legs here means a non-empty result starts on a real step.
    if (!leg.steps.empty()) path.segments.push_back(std::move(leg));
  }
  return path;
}

bool MovePath::is_done() const { return seg_idx >= segments.size(); }

std::optional<std::pair<std::string, I32Pair>> MovePath::current_step() const {
  if (is_done()) return std::nullopt;
  const AreaStep& leg = segments[seg_idx];
  if (!leg.steps.empty()) {
    // A cursor past its leg yields nothing even though is_done() is still false.
    if (step_idx >= leg.steps.size()) return std::nullopt;
    return std::pair{leg.area, leg.steps[step_idx]};
  }
  // Looks ahead without moving the cursor; advance() skips the same empty legs, so it consumes the
  // very step reported here.
  for (std::size_t i = seg_idx + 1; i < segments.size(); ++i) {
    if (!segments[i].steps.empty()) return std::pair{segments[i].area, segments[i].steps[0]};
  }
  return std::nullopt;
}

// With legs of 2, 0 and 1 steps the cursor goes (0,0), (0,1), (1,0), then (3,0), which is done:
// the last call skips the empty leg and uses up the final step.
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

// The longest name, "DirtPath", takes 1 + 8 = 9 bytes and just fills a slot; a longer one stops
// the build instead of overrunning the copy in make_tile_forms.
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
  // Built on the first call, with initialization that is thread-safe in C++; the reference stays
  // valid until static destruction.
  static const TileForms forms = make_tile_forms();
  return forms;
}
void write(MsgpackWriter& w, CombatDisposition v) { w.write_str(as_str(v)); }
void write(MsgpackWriter& w, DesignationKind v) { w.write_str(as_str(v)); }
void write(MsgpackWriter& w, ZoneType v) { w.write_str(as_str(v)); }

void write(MsgpackWriter& w, const WorkOrderStatus& v) {
  // Blocked becomes a one-entry map from its name to the reason, the others a bare string, so a
  // reason set on another kind is not written.
  if (v.kind == WorkOrderStatus::Kind::Blocked) {
    w.write_map_header(1);
    w.write_str(as_str(v.kind));
    w.write_str(v.reason);
  } else {
    w.write_str(as_str(v.kind));
  }
}

}  // namespace ormela
