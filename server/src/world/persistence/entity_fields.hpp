#pragma once

// Walks over the saved entity's fields, in the record's order, as its one list of fields
// (kSavedEntityFields) gives them. Saving copies each field that holds a component exactly as the
// entity carries it, loading inserts each such field that is set as a component; the fields that
// differ (the id, markers, the job, the running task, the eating cooldown and the faction
// membership) are handled by name where the two meet.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "world/persistence/saved_record_tables.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

template <std::size_t I>
using SavedEntityFieldAt = std::remove_cvref_t<decltype(field_at<I>(kSavedEntityFields))>;

inline constexpr std::size_t kSavedEntityFieldCount = kSavedEntityFields.size;

// The saved entity's fields after `id`, in the record's order.
struct FieldsInRecordOrder {
  // Calls fn.template operator()<Member>() for every field, in order.
  template <class Fn>
  static void each(Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (fn.template operator()<SavedEntityFieldAt<I + 1>::kMember>(), ...);
    }(std::make_index_sequence<kSavedEntityFieldCount - 1>{});
  }
};

// The saved entity's fields that hold a component exactly as the entity carries it, in order.
struct PlainComponentFields {
  // Calls fn.template operator()<Member>() for every such field, in order.
  template <class Fn>
  static void each(Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      const auto one = [&]<std::size_t K>() {
        if constexpr (field_at<K>(kSavedEntityFields).copies_component) {
          fn.template operator()<SavedEntityFieldAt<K>::kMember>();
        }
      };
      (one.template operator()<I>(), ...);
    }(std::make_index_sequence<kSavedEntityFieldCount>{});
  }
};

// The component type a field holds: C for std::optional<C> and BoxedOptional<C>.
template <auto Field>
using FieldComponent = std::remove_cvref_t<decltype(*(std::declval<SavedEntity&>().*Field))>;

}  // namespace ormela::world::persistence
