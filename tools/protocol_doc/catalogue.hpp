#pragma once

// Everything on the wire as plain rows for the protocol reference: the client and server messages
// in wire order, and every record, enum and union they carry, found by walking the field tables
// that the decoder and the writers are checked against. Types are named as a client reads them
// ("u32", "list of string", a record's name); defaults are taken from a default-made message, which
// is where the decoder takes them from. Which requests a map's owner keeps to itself is taken from
// the table the server's handlers check (commands/map_owner_check.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ormela::protocol_doc {

struct FieldRow {
  std::string name;
  // Markdown: a plain type name, or a link to the section of a record, enum or union.
  std::string type;
  // Client messages only: the value a left-out field takes; none when the field is required.
  std::optional<std::string> when_absent;
};

// A message (with its variant index) or a record.
struct RecordDoc {
  std::size_t index = 0;
  std::string name;
  std::vector<FieldRow> fields;
  // A union alternative that carries its one value bare instead of in an array.
  bool newtype = false;
  // Client messages only: whether handling it is "light" or "heavy" work for the server.
  std::string work;
  // Client messages only: the refusal sent when the request would lay work out on a map that
  // another player or a computer faction owns; none when such a map does not refuse it.
  std::optional<std::string> refusal_on_anothers_map;
};

struct EnumDoc {
  std::string name;
  std::vector<std::string> names;  // by value
};

// A tagged union sent as one of its alternatives.
struct UnionDoc {
  std::string name;
  std::vector<RecordDoc> alternatives;
};

using TypeDoc = std::variant<RecordDoc, EnumDoc, UnionDoc>;

struct Catalogue {
  std::vector<RecordDoc> client_messages;
  std::vector<RecordDoc> server_messages;
  // Every record, enum and union the messages carry, each where it is first met walking the
  // server messages' fields depth first, then the client messages'.
  std::vector<TypeDoc> types;
};

Catalogue build_catalogue();

// The anchor a Markdown renderer gives a heading that is just `name` in code quotes.
std::string anchor(std::string_view name);

}  // namespace ormela::protocol_doc
