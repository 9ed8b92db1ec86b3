#include "world/persistence/load_document.hpp"

#include <array>
#include <cstddef>

#include "world/persistence/json_reader.hpp"
#include "world/persistence/record_codec.hpp"
#include "world/persistence/saved_record_tables.hpp"

namespace ormela::world::persistence {
namespace {

// The entity list read as Json<std::vector<SavedEntity>> reads it, each element into a fresh
// record that goes to the load's entities once read.
void read_entities(JsonReader& r, LoadDocument& document) {
  if (r.peek() != '[') r.fail_invalid_type("a sequence");
  r.enter();
  bool first = true;
  while (r.next_element(first)) {
    SavedEntity saved;
    Json<SavedEntity>::read(r, saved);
    document.entities->add(saved);
  }
  r.leave();
}

// The snapshot's table with the entity list read as above: the same keys, in the same order,
// missing in the same ways.
template <auto Member>
constexpr Field<LoadDocument> same_as(std::size_t index) {
  const Field<WorldSnapshot>& saved = RecordTable<WorldSnapshot>::fields[index];
  return field<Member>(saved.key, saved.presence, saved.alias);
}

constexpr std::size_t kEntitiesIndex = 4;
static_assert(RecordTable<WorldSnapshot>::fields[kEntitiesIndex].key == "entities");

}  // namespace

template <>
struct RecordTable<LoadDocument> {
  static constexpr std::string_view name = RecordTable<WorldSnapshot>::name;
  static constexpr std::array fields{
      same_as<&LoadDocument::version>(0), same_as<&LoadDocument::current_tick>(1), same_as<&LoadDocument::maps>(2),
      same_as<&LoadDocument::portals>(3),
      Field<LoadDocument>{RecordTable<WorldSnapshot>::fields[kEntitiesIndex].key, {},
                          RecordTable<WorldSnapshot>::fields[kEntitiesIndex].presence, &read_entities, nullptr,
                          nullptr}};
  static_assert(fields.size() == RecordTable<WorldSnapshot>::fields.size());
};

std::optional<std::string> read_load_document(std::string_view text, LoadDocument& document) {
  JsonReader r(text);
  try {
    Json<LoadDocument>::read(r, document);
    r.finish();
    return std::nullopt;
  } catch (const JsonReadFailure& failure) {
    return fault_text(text, failure.fault());
  }
}

}  // namespace ormela::world::persistence
