/*
 * Turns the message variants of the wire into plain rows at compile-time-known types.
 * build_catalogue expands ServerMessage and then ClientMessage alternative by alternative; for
 * each one record_doc makes the rows, with type_text naming a field's type and default_text its
 * default. The same Walk goes through both variants and appends each enum, record and union it
 * meets to the catalogue, so a type that a server message has already brought in is not listed
 * again for a client message. A default that has no text form stops the build with a logic_error.
 */
#include "catalogue.hpp"

#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "client_messages.hpp"
#include "commands/map_owner_check.hpp"
#include "wire_schema.hpp"

namespace ormela::protocol_doc {
namespace {

// Carries a type as an empty value, so that type_text and Walk::type can be picked by overload
// resolution without making a T.
template <class T>
struct Tag {};

std::string link(std::string_view name) { return "[`" + std::string(name) + "`](#" + anchor(name) + ")"; }

// ---- How a client reads each type -----------------------------------------------------------------

std::string type_text(Tag<std::string>) { return "string"; }
// An ordinary function wins over a template that fits equally well, so this type and the next read
// as plain strings even if they also satisfied one of the schema concepts below.
std::string type_text(Tag<EntityType>) { return "string"; }
std::string type_text(Tag<WorkKindName>) { return "string"; }
std::string type_text(Tag<bool>) { return "bool"; }
std::string type_text(Tag<std::int32_t>) { return "i32"; }
std::string type_text(Tag<std::uint32_t>) { return "u32"; }
std::string type_text(Tag<std::uint64_t>) { return "u64"; }
std::string type_text(Tag<double>) { return "f64"; }
// Declared ahead of their definitions because the container overloads call type_text again for
// what they hold, which can be another container, an enum, a record or a union.
template <SchemaEnum E>
std::string type_text(Tag<E>);
template <SchemaRecord T>
std::string type_text(Tag<T>);
template <SchemaUnion U>
std::string type_text(Tag<U>);
template <class T>
std::string type_text(Tag<std::optional<T>>);
template <class T>
std::string type_text(Tag<std::vector<T>>);
template <class A, class B>
std::string type_text(Tag<std::pair<A, B>>);
template <class K, class V, std::size_t N>
std::string type_text(Tag<OrderedMap<K, V, N>>);

template <SchemaEnum E>
std::string type_text(Tag<E>) {
  return link(EnumSchema<E>::name);
}
template <SchemaRecord T>
std::string type_text(Tag<T>) {
  return link(MessageSchema<T>::name);
}
template <SchemaUnion U>
std::string type_text(Tag<U>) {
  return link(UnionSchema<U>::name);
}
// Works from the inside out: an optional u32 gives "u32 or nil", and an optional record gives its
// link followed by " or nil".
template <class T>
std::string type_text(Tag<std::optional<T>>) {
  return type_text(Tag<T>{}) + " or nil";
}
template <class T>
std::string type_text(Tag<std::vector<T>>) {
  return "list of " + type_text(Tag<T>{});
}
template <class A, class B>
std::string type_text(Tag<std::pair<A, B>>) {
  return "[" + type_text(Tag<A>{}) + ", " + type_text(Tag<B>{}) + "]";
}
// The capacity N is matched but not shown: string keys with u32 values give "map of string to u32"
// for any N.
template <class K, class V, std::size_t N>
std::string type_text(Tag<OrderedMap<K, V, N>>) {
  return "map of " + type_text(Tag<K>{}) + " to " + type_text(Tag<V>{});
}

// ---- The value a left-out client field takes ------------------------------------------------------

std::string code(const std::string& text) { return "`" + text + "`"; }

std::string default_text(const std::string& v) { return code("\"" + v + "\""); }
std::string default_text(bool v) { return code(v ? "true" : "false"); }
std::string default_text(std::int32_t v) { return code(std::to_string(v)); }
std::string default_text(std::uint32_t v) { return code(std::to_string(v)); }
// Only an empty optional has a text here. One that holds a value by default throws, so the
// reference cannot say nil for a field that takes something else.
template <class T>
std::string default_text(const std::optional<T>& v) {
  if (v) throw std::logic_error("a defaulted optional field that defaults to a value");
  return code("nil");
}

// ---- Rows -----------------------------------------------------------------------------------------

template <class Owner, class T>
FieldRow row(const FieldDef<Owner, T>& f, const Owner* defaults) {
  FieldRow out{std::string(f.name), type_text(Tag<T>{}), std::nullopt};
  // Both conditions matter: server messages and nested records come with null defaults, and a
  // client field that is not defaulted is required. In either case when_absent stays empty.
  if (defaults != nullptr && f.defaulted) {
    // Tested per field type at compile time, so a type without a default_text still compiles and
    // throws only if such a field is really defaulted. A u64 or f64 lands in the throwing branch
    // too: it converts equally well to bool, i32 and u32, which makes the call ambiguous.
    if constexpr (requires { default_text(defaults->*(f.member)); }) {
      out.when_absent = default_text(defaults->*(f.member));
    } else {
      throw std::logic_error("no text for the default of field " + out.name);
    }
  }
  return out;
}

// The rows of a record's fields; with `defaults`, a client message's defaults are shown too.
template <SchemaRecord T>
RecordDoc record_doc(std::size_t index, const T* defaults) {
  RecordDoc doc{index, std::string(MessageSchema<T>::name), {}, NewtypeAlternative<T>, {}, std::nullopt};
  MessageSchema<T>::fields.for_each([&](const auto& f) { doc.fields.push_back(row(f, defaults)); });
  return doc;
}

// ---- The walk over the field types ----------------------------------------------------------------

class Walk {
 public:
  // Keeps a reference to the list it fills, so the list has to outlive the walk.
  explicit Walk(std::vector<TypeDoc>& types) : types_(types) {}

  // The fallback: the container overloads are more specialised and the schema ones more
  // constrained, so each of them is preferred where it fits.
  template <class T>
  void type(Tag<T>) {}  // strings, numbers, bools

  template <class T>
  void type(Tag<std::optional<T>>) {
    type(Tag<T>{});
  }
  template <class T>
  void type(Tag<std::vector<T>>) {
    type(Tag<T>{});
  }
  template <class A, class B>
  void type(Tag<std::pair<A, B>>) {
    type(Tag<A>{});
    type(Tag<B>{});
  }
  template <class K, class V, std::size_t N>
  void type(Tag<OrderedMap<K, V, N>>) {
    type(Tag<K>{});
    type(Tag<V>{});
  }

  template <SchemaEnum E>
  void type(Tag<E>) {
    if (!first_meeting(EnumSchema<E>::name)) return;
    EnumDoc doc{std::string(EnumSchema<E>::name), {}};
    for (std::string_view name : EnumSchema<E>::names) doc.names.emplace_back(name);
    types_.emplace_back(std::move(doc));
  }

  template <SchemaRecord T>
  void type(Tag<T>) {
    // Marking the name before going into the fields ends the recursion for a record that contains
    // itself through a list or an optional.
    if (!first_meeting(MessageSchema<T>::name)) return;
    // Added before its fields are walked, so a record comes ahead of the types it uses: A with a
    // list of B gives A, then B. The index means nothing for a plain record and is 0.
    types_.emplace_back(record_doc<T>(0, nullptr));
    fields_of<T>();
  }

  template <SchemaUnion U>
  void type(Tag<U>) {
    if (!first_meeting(UnionSchema<U>::name)) return;
    // The alternatives are rows inside the union's entry and are not marked as met; only the types
    // of their fields are walked for entries of their own.
    types_.emplace_back(UnionDoc{std::string(UnionSchema<U>::name), alternatives<U>()});
    alternative_fields<U>(std::make_index_sequence<std::variant_size_v<U>>{});
  }

  // Walks the types of a message's or record's fields.
  template <SchemaRecord T>
  void fields_of() {
    MessageSchema<T>::fields.for_each([&](const auto& f) { field(f); });
  }

 private:
  template <class Owner, class T>
  void field(const FieldDef<Owner, T>&) {
    type(Tag<T>{});
  }

  // True the first time a name is seen. Enums, records and unions share the one set, so a schema
  // name has to be unique across all three.
  bool first_meeting(std::string_view name) { return seen_.emplace(name).second; }

  template <SchemaUnion U>
  static std::vector<RecordDoc> alternatives() {
    std::vector<RecordDoc> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (out.push_back(record_doc<std::variant_alternative_t<I, U>>(I, nullptr)), ...);
    }(std::make_index_sequence<std::variant_size_v<U>>{});
    return out;
  }

  template <SchemaUnion U, std::size_t... I>
  void alternative_fields(std::index_sequence<I...>) {
    (fields_of<std::variant_alternative_t<I, U>>(), ...);
  }

  std::vector<TypeDoc>& types_;
  std::set<std::string, std::less<>> seen_;
};

// The messages of a message union in index order, walking their fields.
template <SchemaUnion U, bool kWithDefaults>
std::vector<RecordDoc> messages(Walk& walk) {
  std::vector<RecordDoc> out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using M = std::variant_alternative_t<I, U>;
          // Value-initialised, so members without an initialiser of their own show as zero, false
          // or empty. The rows copy what they need as text, so the object may end with this step.
          const M defaults{};
          out.push_back(record_doc<M>(I, kWithDefaults ? &defaults : nullptr));
          // A message whose schema has no work member keeps an empty work text.
          if constexpr (requires { MessageSchema<M>::work; }) {
            out.back().work = MessageSchema<M>::work == RequestWork::kHeavy ? "heavy" : "light";
          }
          if (server::commands::kRefusedOnAnothersMap<M>) {
            out.back().refusal_on_anothers_map = std::string(orders::kNotYourArea);
          }
          // Walks the fields rather than calling type on the message, which would list the message
          // itself among the types.
          walk.fields_of<M>();
        }(),
        ...);
  }(std::make_index_sequence<std::variant_size_v<U>>{});
  return out;
}

}  // namespace

// Links and headings meet only if both follow this rule: letters are lowered, spaces become
// hyphens, digits, '_' and '-' stay, and other characters are dropped. "Map Owner (new)" gives
// "map-owner-new".
std::string anchor(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes outside ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '_' || c == '-') out += static_cast<char>(std::tolower(byte));
    if (c == ' ') out += '-';
  }
  return out;
}

Catalogue build_catalogue() {
  Catalogue catalogue;
  Walk walk(catalogue.types);
  // Has to run before the client messages: the shared walk lists types in the order it meets them.
  catalogue.server_messages = messages<ServerMessage, false>(walk);
  catalogue.client_messages = messages<ClientMessage, true>(walk);
  return catalogue;
}

}  // namespace ormela::protocol_doc
