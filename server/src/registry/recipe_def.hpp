#pragma once

#include <string>
#include <vector>

#include "registry/entity_def.hpp"

namespace ormela::registry {

// A workshop recipe: one craft uses up `inputs` and makes `outputs`.
struct RecipeDef {
  std::string id;
  std::string name;
  std::vector<ItemCount> inputs;
  std::vector<ItemCount> outputs;
  double work_required = 0.0;
  std::vector<std::string> workshops;  // workshop types that offer the recipe
  bool operator==(const RecipeDef&) const = default;
};

}  // namespace ormela::registry
