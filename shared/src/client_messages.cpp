/*
 * Turns a decoded message into one line of log text. The visit in debug_text picks the message
 * type, and overloads of append_debug write into one shared output string, choosing by field type
 * and calling each other for optionals, lists and nested records.
 */
#include "client_messages.hpp"

#include <array>
#include <utility>

#include "debug_text.hpp"
#include "float_text.hpp"

namespace ormela {
namespace {

void append_debug(std::string& out, const std::string& v) { append_debug_quoted(out, v); }
void append_debug(std::string& out, std::int32_t v) { out += std::to_string(v); }
void append_debug(std::string& out, std::uint32_t v) { out += std::to_string(v); }
void append_debug(std::string& out, double v) { append_debug_float(out, v); }
void append_debug(std::string& out, bool v) { out += v ? "true" : "false"; }
void append_debug(std::string& out, ZoneType v) { out += as_str(v); }

// Declared ahead of the optional and list overloads because they call it for nested records, such
// as the colonists of InitializeNewPlayer.
template <SchemaRecord T>
void append_debug(std::string& out, const T& record);

template <class T>
void append_debug(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  append_debug(out, *v);
  out += ')';
}

template <class T>
void append_debug(std::string& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += ", ";
    first = false;
    // The cast makes overload choice follow T, even where a list of bool yields a proxy object for
    // an element.
    append_debug(out, static_cast<const T&>(element));
  }
  out += ']';
}

void append_debug(std::string& out, const WorkPriorityMap& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    append_debug_quoted(out, key);
    out += ": ";
    out += std::to_string(value);
  }
  out += '}';
}

// Name { field: value, ... } in declaration order, or the bare name for a unit variant.
template <SchemaRecord T>
void append_debug(std::string& out, const T& record) {
  out += MessageSchema<T>::name;
  out += " { ";
  bool first = true;
  MessageSchema<T>::fields.for_each([&](const auto& f) {
    out += first ? "" : ", ";
    first = false;
    out += f.name;
    out += ": ";
    append_debug(out, record.*(f.member));
  });
  out += " }";
}

}  // namespace

std::string_view client_message_name(const ClientMessage& message) {
  // The table follows the variant's order, so a message with index 5 reads "Move".
  return kClientMessageNames[message.index()];
}

std::string debug_text(const ClientMessage& message) {
  std::string out;
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        // Without this branch a message with no fields would come out as "Ping {  }", since the
        // record overload writes both braces regardless.
        if constexpr (kFieldCount<T> == 0) {
          out += MessageSchema<T>::name;
        } else {
          append_debug(out, m);
        }
      },
      message);
  return out;
}

}  // namespace ormela
