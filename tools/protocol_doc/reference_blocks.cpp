/*
 * Turns the catalogue of the wire and the limits into named Markdown blocks. Small helpers build
 * code spans, links and field lists, the section and table renderers combine them, and
 * reference_blocks runs these in document order and collects the results. The renderers only
 * return text; the block list and the set of used anchors live inside reference_blocks. Index
 * links and the duplicate check both go through anchor(), so a link is tied to one heading.
 */
#include "reference_blocks.hpp"

#include <set>
#include <stdexcept>
#include <string>

namespace ormela::protocol_doc {
namespace {

// Records with more fields than this list them only in their table.
constexpr std::size_t kMaxFieldsInline = 10;

// Nothing is escaped here, so the text must hold no backtick.
std::string code(const std::string& text) { return "`" + text + "`"; }
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string link(const std::string& name) { return "[`" + name + "`](#" + anchor(name) + ")"; }

std::string heading(const std::string& name) { return "### " + code(name) + "\n\n"; }

// [a, b, c]
std::string field_list(const RecordDoc& doc) {
  // Shows the shape of the array, not a literal value, so the names stay unquoted: fields x and y
  // give [x, y].
  std::string out = "[";
  for (std::size_t i = 0; i < doc.fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += doc.fields[i].name;
  }
  return out + "]";
}

std::string field_names(const RecordDoc& doc) {
  // Keeps the fields cell of the index from being blank.
  if (doc.fields.empty()) return "none";
  std::string out;
  for (std::size_t i = 0; i < doc.fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += code(doc.fields[i].name);
  }
  return out;
}

std::string field_table(const RecordDoc& doc, bool with_defaults) {
  // The header and the rows below test the same flag, because both need the same number of
  // columns.
  std::string out = with_defaults ? "| # | field | type | when absent |\n|---|---|---|---|\n"
                                  : "| # | field | type |\n|---|---|---|\n";
  for (std::size_t i = 0; i < doc.fields.size(); ++i) {
    const FieldRow& f = doc.fields[i];
    // The row number is the position in the array, counted from 0.
    out += "| " + std::to_string(i) + " | " + code(f.name) + " | " + f.type + " |";
    // A field without a when_absent text is one the sender has to give.
    if (with_defaults) out += " " + f.when_absent.value_or("required") + " |";
    out += "\n";
  }
  return out;
}

// The client flag adds the "when absent" column. A message X with fields a and b is shown as {"X":
// [a, b]}, one without fields as the bare string "X".
std::string message_section(const RecordDoc& doc, bool client) {
  std::string out = heading(doc.name) + "Index " + std::to_string(doc.index);
  if (doc.fields.empty()) {
    out += ", no fields: the bare string " + code(quoted(doc.name)) + ".\n";
  } else {
    out += ": " + code("{" + quoted(doc.name) + ": " + field_list(doc) + "}") + "\n\n";
    out += field_table(doc, client);
  }
  if (doc.refusal_on_anothers_map) {
    // The leading newline leaves an empty line after the table; without it Markdown would read
    // this sentence as one more row.
    out += "\nOn a map that another player or a computer faction owns (an island, or the inside of a building "
           "of theirs), refused with " +
           quoted(*doc.refusal_on_anothers_map) + ".\n";
  }
  return out;
}

std::string record_section(const RecordDoc& doc) {
  std::string out = heading(doc.name);
  if (doc.fields.empty()) return out + "The empty array " + code("[]") + ".\n";
  // Exactly 10 fields still go inline; from 11 on the text gives the count and leaves the names to
  // the table.
  if (doc.fields.size() > kMaxFieldsInline) {
    out += "An array of its " + std::to_string(doc.fields.size()) + " fields, in this order:\n\n";
  } else {
    out += "The array " + code(field_list(doc)) + ".\n\n";
  }
  return out + field_table(doc, false);
}

std::string union_section(const UnionDoc& doc) {
  std::string out = heading(doc.name) + "One of these variants:\n\n| variant | written as |\n|---|---|\n";
  for (const RecordDoc& alternative : doc.alternatives) {
    out += "| " + code(alternative.name) + " | ";
    // This test has to come first, since the newtype branch reads fields.front(). A newtype maps
    // its name straight to the value, while other variants with fields map it to an array.
    if (alternative.fields.empty()) {
      out += "the bare string " + code(quoted(alternative.name));
    } else if (alternative.newtype) {
      out += "a one-entry map from " + code(quoted(alternative.name)) + " to a " + alternative.fields.front().type;
    } else {
      out += "a one-entry map from " + code(quoted(alternative.name)) + " to " + code(field_list(alternative));
    }
    out += " |\n";
  }
  return out;
}

std::string enum_section(const EnumDoc& doc) {
  std::string out = heading(doc.name) + "A string, one of ";
  for (std::size_t i = 0; i < doc.names.size(); ++i) {
    if (i > 0) out += ", ";
    out += code(quoted(doc.names[i]));
  }
  return out + ".\n";
}

// The messages by index; client messages say what their work costs the server too.
std::string message_index(const std::vector<RecordDoc>& messages) {
  // The first message decides for the whole table, so if its work is empty the column is dropped
  // for the later ones too. The empty() test guards front(), and an empty list yields just the
  // header.
  const bool with_work = !messages.empty() && !messages.front().work.empty();
  std::string out = with_work ? "| index | message | fields | work |\n|---|---|---|---|\n"
                              : "| index | message | fields |\n|---|---|---|\n";
  for (const RecordDoc& doc : messages) {
    out += "| " + std::to_string(doc.index) + " | " + link(doc.name) + " | " + field_names(doc) + " |";
    if (with_work) out += " " + doc.work + " |";
    out += "\n";
  }
  return out;
}

std::string limits_table(const std::vector<LimitRow>& limits) {
  std::string out = "| what | value | at or beyond it |\n|---|---|---|\n";
  for (const LimitRow& row : limits) out += "| " + row.what + " | " + row.value + " | " + row.effect + " |\n";
  return out;
}

std::string type_name(const TypeDoc& type) {
  // One generic lambda serves the whole variant, so each alternative needs a name member of the
  // same type.
  return std::visit([](const auto& doc) { return doc.name; }, type);
}

std::string type_section(const TypeDoc& type) {
  if (const auto* record = std::get_if<RecordDoc>(&type)) return record_section(*record);
  if (const auto* union_doc = std::get_if<UnionDoc>(&type)) return union_section(*union_doc);
  // std::get throws std::bad_variant_access for another alternative, so a new kind of type needs
  // its own branch above.
  return enum_section(std::get<EnumDoc>(type));
}

}  // namespace

std::vector<GeneratedBlock> reference_blocks(const Catalogue& catalogue, const std::vector<LimitRow>& limits) {
  std::vector<GeneratedBlock> blocks;
  std::set<std::string> anchors;
  // Every block ends with an empty line, so a table in it ends before the end marker.
  const auto add = [&](std::string name, const std::string& text) {
    blocks.push_back(GeneratedBlock{std::move(name), text + "\n"});
  };
  const auto section = [&](const std::string& prefix, const std::string& name, const std::string& text) {
    // One set covers client, server and type sections because they share a document. A client and
    // a server message of the same name would have different block names but one anchor, and index
    // links could then reach the wrong heading.
    if (!anchors.insert(anchor(name)).second) throw std::logic_error("two sections share the anchor of " + name);
    add(prefix + "/" + name, text);
  };

  // This order is the order expected in the document: splicing reports blocks found in another
  // order as a problem, and places a missing block by its neighbours. The limits and the two
  // indexes skip section() because they have no heading of their own.
  add("limits", limits_table(limits));
  add("client-messages", message_index(catalogue.client_messages));
  for (const RecordDoc& doc : catalogue.client_messages) section("client", doc.name, message_section(doc, true));
  add("server-messages", message_index(catalogue.server_messages));
  for (const RecordDoc& doc : catalogue.server_messages) section("server", doc.name, message_section(doc, false));
  for (const TypeDoc& type : catalogue.types) section("type", type_name(type), type_section(type));
  return blocks;
}

}  // namespace ormela::protocol_doc
