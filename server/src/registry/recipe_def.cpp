#include "registry/recipe_def.hpp"

#include "registry/readers.hpp"

namespace ormela::registry {

namespace {

constexpr KeyRule kRecipeKeys[] = {
    {"id", true, false},      {"name", true, false},          {"inputs", true, false},
    {"outputs", true, false}, {"work_required", true, false}, {"workshops", true, false},
};
constexpr RecordShape kRecipeShape{"RecipeDef", kRecipeKeys};

}  // namespace

RecipeDef read_recipe_def(const toml::table& root) {
  RecipeDef out;
  constexpr ArrayMode mode = ArrayMode::IgnoreExtra;
  decode_record(root, kRecipeShape, mode, [&](std::size_t i, const toml::node& v) {
    switch (i) {
      case 0: out.id = read_string(v); break;
      case 1: out.name = read_string(v); break;
      case 2: out.inputs = read_item_counts(v, mode); break;
      case 3: out.outputs = read_item_counts(v, mode); break;
      case 4: out.work_required = read_f64(v); break;
      default: out.workshops = read_list<std::string>(v, [](const toml::node& e) { return read_string(e); }); break;
    }
  });
  return out;
}

}  // namespace ormela::registry
