#pragma once

// Membership in the world's lists of entities (an area's, a cell's), which come in store order.

#include <algorithm>
#include <span>

#include "world/ecs.hpp"

namespace ormela::testing_support {

inline bool listed(std::span<const world::Entity> list, world::Entity entity) {
  return std::find(list.begin(), list.end(), entity) != list.end();
}

}  // namespace ormela::testing_support
