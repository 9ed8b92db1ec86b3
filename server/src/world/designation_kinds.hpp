#pragma once

// The designation kinds: one row each, with the targets it fits, the class its targets are filed
// under, the job it offers and whether factions designate it. The kind's name (on the wire, in saves
// and as the label of its job offer) is the wire library's name of the kind.

#include <array>
#include <cstddef>
#include <cstdint>

#include "components.hpp"
#include "enum_count.hpp"
#include "registry/entity_def.hpp"
#include "work_kinds.hpp"
#include "world/candidate_index.hpp"
#include "world/entity_store.hpp"
#include "world/job_model.hpp"

namespace ormela::world {

inline constexpr std::uint32_t kGatherOfferPriority = 5;  // Harvest, Chop, Mine
inline constexpr std::uint32_t kHaulOfferPriority = 3;

// One designation kind.
struct DesignationKindRow {
  DesignationKind kind;
  // Whether an entity of this definition can take the work (`is_pawn`: the entity is a pawn).
  bool (*fits)(const registry::EntityDef& def, bool is_pawn);
  // The class its designated targets are filed under (any owner).
  CandidateClass targets;
  // The offer a pawn gets when it knows of a target designated for its owner.
  JobType job;
  std::uint32_t offer_priority;
  WorkKind work_kind;
  // What a faction's directive designates of this kind near its anchor; none for a kind factions
  // do not designate.
  bool (*faction_target)(const EntityStore& store, Entity entity);
};

// One row per designation kind, in the order their job offers are registered.
inline constexpr std::array kDesignationKinds{
    DesignationKindRow{
        DesignationKind::Harvest, [](const registry::EntityDef& def, bool) { return def.harvestable.has_value(); },
        CandidateClass::DesignatedHarvest, JobType::Harvest, kGatherOfferPriority, WorkKind::Harvest, nullptr},
    DesignationKindRow{
        DesignationKind::Chop,
        [](const registry::EntityDef& def, bool) { return def.choppable.has_value() || !def.chop_yields.empty(); },
        CandidateClass::DesignatedChop, JobType::Chop, kGatherOfferPriority, WorkKind::Chop,
        [](const EntityStore& store, Entity entity) { return store.has<Choppable>(entity); }},
    DesignationKindRow{DesignationKind::Mine,
                       [](const registry::EntityDef& def, bool) { return def.mineable.has_value(); },
                       CandidateClass::DesignatedMine, JobType::Mine, kGatherOfferPriority, WorkKind::Mine,
                       [](const EntityStore& store, Entity entity) { return store.has<Mineable>(entity); }},
    DesignationKindRow{
        DesignationKind::Haul,
        [](const registry::EntityDef& def, bool is_pawn) { return def.haulable && !def.is_pawn && !is_pawn; },
        CandidateClass::DesignatedHaul, JobType::Haul, kHaulOfferPriority, WorkKind::Haul, nullptr},
};
static_assert(kDesignationKinds.size() == enumerator_count<DesignationKind>(), "one row per designation kind");

namespace designation_kinds_detail {
constexpr std::size_t row_index(DesignationKind kind) {
  for (std::size_t i = 0; i < kDesignationKinds.size(); ++i) {
    if (kDesignationKinds[i].kind == kind) return i;
  }
  return kDesignationKinds.size();
}
constexpr bool each_kind_has_a_row() {
  for (std::size_t kind = 0; kind < kDesignationKinds.size(); ++kind) {
    if (row_index(static_cast<DesignationKind>(kind)) == kDesignationKinds.size()) return false;
  }
  return true;
}
static_assert(each_kind_has_a_row(), "each designation kind has its row");
}  // namespace designation_kinds_detail

// The row of a designation kind.
constexpr const DesignationKindRow& designation_kind(DesignationKind kind) {
  return kDesignationKinds[designation_kinds_detail::row_index(kind)];
}

// The class of the targets designated with this kind.
constexpr CandidateClass designated_class(DesignationKind kind) { return designation_kind(kind).targets; }

}  // namespace ormela::world
