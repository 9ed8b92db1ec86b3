/*
 * Decodes an entity table into an `EntityDef` by matching keys to struct members.
 */
#include "registry/entity_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

EntityDef read_entity_def(const toml::table& root) {
  static constexpr RecordShape kEntityShape{"EntityDef", kEntityKeys};
  constexpr ArrayMode mode = ArrayMode::IgnoreExtra;
  EntityDef out;
  decode_record(root, kEntityShape, mode, [&](std::size_t index, const toml::node& v) {
    // Key 0 is `id`, which has no entry in `kEntityFields`, so key 1 maps to field 0.
    if (index == 0) {
      out.id = read_string(v);
      return;
    }
    visit_field(kEntityFields, index - 1, [&](const auto& f) { read_value(v, mode, out.*(f.def)); });
  });
  return out;
}

}  // namespace ormela::registry
