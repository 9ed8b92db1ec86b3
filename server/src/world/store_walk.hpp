#pragma once

// Read-only walks over the entity store for code that holds the world by const reference.

#include <utility>

#include "world/ecs.hpp"

namespace ormela::world {

// Calls fn(Entity, const Cs&...) for every entity that has all of Cs, in store order. The walk
// changes nothing but the store's own iteration guard.
template <class... Cs, class Fn>
void each_const(const Ecs& ecs, Fn&& fn) {
  const_cast<Ecs&>(ecs).each<Cs...>([&fn](Entity e, Cs&... cs) { fn(e, std::as_const(cs)...); });
}

}  // namespace ormela::world
