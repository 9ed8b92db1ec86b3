#pragma once

// The fields of a record, declared once beside the record itself: each field's key and whether a
// reader may leave it out. A record that names other entities is a template over how it names
// them: the live record holds entity handles, its saved form the entities' string ids, and both
// share the one list of fields. A record that names no entity is its own saved form.

#include <concepts>
#include <string>
#include <string_view>

#include "world/ecs.hpp"

namespace ormela::world {

// One field: the member it reads and writes, its key, and whether it may be missing when read
// (the reader then keeps the value the record is made with).
template <auto Member>
struct NamedField {
  static constexpr auto kMember = Member;
  std::string_view key;
  bool may_be_missing = false;
};

template <auto Member>
constexpr NamedField<Member> named(std::string_view key) {
  return {key, false};
}
template <auto Member>
constexpr NamedField<Member> named_or_default(std::string_view key) {
  return {key, true};
}

// The saved form of a record: the same record naming entities by their ids.
template <class T>
struct SavedFormOf {
  using type = T;
};
template <template <class> class Record>
struct SavedFormOf<Record<Entity>> {
  using type = Record<std::string>;
};
template <class T>
using SavedForm = typename SavedFormOf<T>::type;

// A record with a name of its own and a list of fields.
template <class T>
concept DescribedRecord = requires {
  { T::kName } -> std::convertible_to<std::string_view>;
  T::fields();
};

}  // namespace ormela::world
