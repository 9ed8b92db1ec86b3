#include "registry/entity_patch.hpp"

#include "registry/readers.hpp"

namespace ormela {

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
  EntityDef& d = parent;
  d.id = child_id;
  apply(d.display_name, patch.display_name);
  apply(d.sprite, patch.sprite);
  apply(d.render, patch.render);
  apply(d.haulable, patch.haulable);
  apply(d.blocking, patch.blocking);
  apply(d.movement_cost, patch.movement_cost);
  apply(d.size, patch.size);
  apply(d.edible, patch.edible);
  apply(d.leisure_item, patch.leisure_item);
  apply(d.buildable, patch.buildable);
  apply(d.plantable, patch.plantable);
  apply(d.workshop, patch.workshop);
  apply(d.sleepable, patch.sleepable);
  apply(d.harvestable, patch.harvestable);
  apply(d.growable, patch.growable);
  apply(d.choppable, patch.choppable);
  apply(d.mineable, patch.mineable);
  apply(d.item_stack, patch.item_stack);
  apply(d.harvest_yields, patch.harvest_yields);
  apply(d.chop_yields, patch.chop_yields);
  apply(d.mine_yields, patch.mine_yields);
  apply(d.is_pawn, patch.is_pawn);
  apply(d.hostile, patch.hostile);
  apply(d.disposition, patch.disposition);
  return parent;
}

namespace registry {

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

  for (const auto& [key, node] : set_aside) {
    for (std::size_t i = 1; i < kEntityKeyCount; ++i) {
      if (kEntityKeys[i].name != key) continue;
      try {
        decode_entity_field(out.patch, i, *node, ArrayMode::Strict);
      } catch (DecodeError& e) {
        e.prefix_key(key);
        throw;
      }
      break;
    }
  }
  return out;
}

}  // namespace registry

}  // namespace ormela
