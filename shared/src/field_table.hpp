#pragma once

// The field table of a record: its fields in declaration order, each with its name, its member and
// how it may be missing. A record is described once, by one table, and everything that reads or
// writes it walks that table: the MessagePack writer, the client-message decoder and debug text,
// the protocol reference and the snapshot's JSON form. What one form alone needs (a key a request
// may leave out, a key a save may leave out or name otherwise) is a mark on the field.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "field_list.hpp"

namespace ormela {

// How a field may be missing from a saved record.
enum class SavedPresence : std::uint8_t {
  Required,        // in both saved forms
  Defaulted,       // may be missing in both saved forms (off the end of the array form): keeps the
                   // value the record is made with
  ObjectOptional,  // may be left out of the object form only: the array form must hold it
};

template <class Owner, class T>
struct FieldDef {
  std::string_view name;
  T Owner::*member;
  bool defaulted = false;  // a client may leave it out of a request
  SavedPresence saved = SavedPresence::Required;
  std::string_view saved_alias{};  // a second key that names the field in a saved record, or empty
  bool saved_as_index = false;     // an index into a list, which the saved form's errors call usize

  // The same field, with how it may be missing from a saved record.
  constexpr FieldDef saved_as(SavedPresence presence) const {
    FieldDef f = *this;
    f.saved = presence;
    return f;
  }
  // The same field, also read from a saved record under `alias` (a name older files use).
  constexpr FieldDef also_read_as(std::string_view alias) const {
    FieldDef f = *this;
    f.saved_alias = alias;
    return f;
  }
  // The same field, saved as an index.
  constexpr FieldDef saved_index() const {
    FieldDef f = *this;
    f.saved_as_index = true;
    return f;
  }
};

inline constexpr bool kDefaulted = true;

template <class Owner, class T>
constexpr FieldDef<Owner, T> field(std::string_view name, T Owner::*member, bool defaulted = false) {
  return {name, member, defaulted};
}

// `name`: the record's or variant's name; `fields`: a FieldList of FieldDef (empty for unit variants).
template <class T>
struct MessageSchema;

// Types that have a field table.
template <class T>
concept SchemaRecord = requires { MessageSchema<T>::fields; };

template <class T>
inline constexpr std::size_t kFieldCount = MessageSchema<T>::fields.size;

// An alternative of a union that travels as its one value alone rather than as the array of its
// fields: its table holds one field and sets `kNewtype`.
template <class T>
concept NewtypeAlternative = requires { MessageSchema<T>::kNewtype; };

// Whether field number `I` of T's table is `member`. A writer that writes some of a record's
// fields by hand (a head written before the rest of the record exists) checks its order against
// the table with it at compile time.
template <class T, std::size_t I, class M>
constexpr bool field_is(M T::*member) {
  const auto& f = field_at<I>(MessageSchema<T>::fields);
  if constexpr (std::is_same_v<std::decay_t<decltype(f.member)>, M T::*>) {
    return f.member == member;
  } else {
    return false;
  }
}

}  // namespace ormela
