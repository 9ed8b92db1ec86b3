#include "registry/entity_patch.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

namespace {

template <class T>
void apply(T& field, const std::optional<T>& patched) {
  if (patched) field = *patched;
}

template <class T>
void apply(std::optional<T>& field, const std::optional<T>& patched) {
  if (patched) field = *patched;
}

}  // namespace

EntityDef merge_entity(EntityDef parent, const std::string& child_id, const EntityDefPatch& patch) {
  parent.id = child_id;
  for_each_entity_field([&](const auto& f) { apply(parent.*(f.def), patch.*(f.patch)); });
  return parent;
}

namespace {

constexpr KeyRule kExtendsKeys[] = {{"id", true, false}, {"extends", true, false}};

}  // namespace

EntityExtendsFile read_extends_file(const toml::table& root) {
  EntityExtendsFile out;
  bool has_id = false;
  bool has_extends = false;
  // Everything but `id` and `extends` is set aside undecoded, in file order, for the patch.
  std::vector<std::pair<std::string_view, const toml::node*>> set_aside;
  for (const auto& [key, node] : entries_in_file_order(root)) {
    try {
      if (key == kExtendsKeys[0].name) {
        out.id = read_string(*node);
        has_id = true;
      } else if (key == kExtendsKeys[1].name) {
        out.extends = read_string(*node);
        has_extends = true;
      } else {
        set_aside.emplace_back(key, node);
      }
    } catch (DecodeError& e) {
      e.prefix_key(key);
      throw;
    }
  }
  if (!has_id) detail::fail_missing_field(root, kExtendsKeys[0].name);
  if (!has_extends) detail::fail_missing_field(root, kExtendsKeys[1].name);

  // Plain names rather than a structured binding: the lambda below captures them, which not
  // every compiler the project builds with (clang 14, for the fuzz targets) accepts for bindings.
  for (const auto& entry : set_aside) {
    const auto& key = entry.first;
    const auto& node = entry.second;
    for_each_entity_field([&](const auto& f) {
      if (f.name != key) return;
      try {
        read_value(*node, ArrayMode::Strict, out.patch.*(f.patch));
      } catch (DecodeError& e) {
        e.prefix_key(key);
        throw;
      }
    });
  }
  return out;
}

}  // namespace ormela::registry
