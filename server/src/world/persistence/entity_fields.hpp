#pragma once

// The saved entity's fields that hold a component exactly as the entity carries it, in the
// record's order. Saving copies each such component into its field, loading inserts each set field
// as a component; the fields that differ (markers, the entity type name, the job, the running task,
// the eating cooldown and the faction membership) are handled by name where the two meet.

#include <type_traits>
#include <utility>

#include "world/persistence/saved_records.hpp"

namespace ormela::persistence {

template <auto... Fields>
struct FieldList {
  // Calls fn.template operator()<Field>() for every field, in order.
  template <class Fn>
  static void each(Fn&& fn) {
    (fn.template operator()<Fields>(), ...);
  }
};

// The component type a field holds: C for std::optional<C> and BoxedOptional<C>.
template <auto Field>
using FieldComponent = std::remove_cvref_t<decltype(*(std::declval<SavedEntity&>().*Field))>;

using PlainComponentFields =
    FieldList<&SavedEntity::position, &SavedEntity::render, &SavedEntity::name, &SavedEntity::tile,
              &SavedEntity::pawn, &SavedEntity::movement_cost, &SavedEntity::owner, &SavedEntity::teleporter,
              &SavedEntity::hunger, &SavedEntity::tiredness, &SavedEntity::mood, &SavedEntity::edible,
              &SavedEntity::perishable, &SavedEntity::leisure_item, &SavedEntity::sleepable, &SavedEntity::sleeping,
              &SavedEntity::inventory, &SavedEntity::item_stack, &SavedEntity::entity_type,
              &SavedEntity::harvestable, &SavedEntity::choppable, &SavedEntity::mineable, &SavedEntity::designated,
              &SavedEntity::zone, &SavedEntity::size, &SavedEntity::buildable, &SavedEntity::under_construction,
              &SavedEntity::plantable, &SavedEntity::being_planted, &SavedEntity::interior_layout,
              &SavedEntity::workshop, &SavedEntity::growable, &SavedEntity::growth_sprites,
              &SavedEntity::work_preferences, &SavedEntity::skills, &SavedEntity::move_path,
              &SavedEntity::workshop_state, &SavedEntity::suspended_work_order, &SavedEntity::vitality,
              &SavedEntity::combat_disposition, &SavedEntity::portal_link, &SavedEntity::pending_portal_offers,
              &SavedEntity::eyes, &SavedEntity::reserved, &SavedEntity::faction, &SavedEntity::faction_goals,
              &SavedEntity::faction_work_orders, &SavedEntity::planner_state>;

}  // namespace ormela::persistence
