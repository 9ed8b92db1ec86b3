#pragma once

// The kinds of work a pawn has a preference for: one row each, in the order a new pawn lists them.
// Offers name the kind they weigh by, and finished work trains the skill of the same name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "enum_count.hpp"

namespace ormela {

enum class WorkKind : std::uint8_t { Harvest, Chop, Mine, Haul, Construction, Growing, Craft, Attack, Flee };

// One work kind: its name (the key of the work-priority and skill tables, on the wire and in saves)
// and whether work of this kind trains a skill of that name.
struct WorkKindRow {
  WorkKind kind;
  std::string_view name;
  bool trains_skill;
};

// One row per work kind, in `WorkKind` order.
inline constexpr std::array kWorkKinds{
    WorkKindRow{WorkKind::Harvest, "Harvest", true},
    WorkKindRow{WorkKind::Chop, "Chop", true},
    WorkKindRow{WorkKind::Mine, "Mine", true},
    WorkKindRow{WorkKind::Haul, "Haul", true},
    WorkKindRow{WorkKind::Construction, "Construction", true},
    WorkKindRow{WorkKind::Growing, "Growing", true},
    WorkKindRow{WorkKind::Craft, "Craft", true},
    WorkKindRow{WorkKind::Attack, "Attack", true},
    WorkKindRow{WorkKind::Flee, "Flee", false},
};
static_assert(kWorkKinds.size() == enumerator_count<WorkKind>(), "one row per work kind");

namespace work_kinds_detail {
constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kWorkKinds.size(); ++i) {
    if (static_cast<std::size_t>(kWorkKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(rows_in_enum_order(), "the row of a work kind sits at its value");

constexpr std::array<std::string_view, kWorkKinds.size()> names() {
  std::array<std::string_view, kWorkKinds.size()> out{};
  for (std::size_t i = 0; i < kWorkKinds.size(); ++i) out[i] = kWorkKinds[i].name;
  return out;
}

constexpr std::size_t skill_count() {
  std::size_t count = 0;
  for (const WorkKindRow& row : kWorkKinds) count += row.trains_skill ? 1 : 0;
  return count;
}
}  // namespace work_kinds_detail

// The name of a work kind.
constexpr std::string_view work_kind_name(WorkKind kind) { return kWorkKinds[static_cast<std::size_t>(kind)].name; }

// The names of the work kinds, in order: the work kinds a new pawn prefers.
inline constexpr std::array<std::string_view, kWorkKinds.size()> kDefaultWorkKinds = work_kinds_detail::names();

// The number of work kinds that train a skill.
inline constexpr std::size_t kWorkKindSkills = work_kinds_detail::skill_count();

// Whether `name` is the name of a work kind.
constexpr bool is_work_kind_name(std::string_view name) {
  for (const WorkKindRow& row : kWorkKinds) {
    if (row.name == name) return true;
  }
  return false;
}

}  // namespace ormela
