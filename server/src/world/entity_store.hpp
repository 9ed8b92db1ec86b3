#pragma once

// The world's entity store as the rest of the server sees it: every component can be read, and
// every component but `Position` can be written. `Position` changes only through the world (which
// keeps its indexes in step), and `Pawn` and `Zone`, whose presence decides whether an entity
// counts in a cell's occupancy, are given when the entity is made and never added or removed
// (their fields may change). Despawning is the world's too: it leaves the indexes and the id maps
// first.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

// The components the world's indexes follow.
template <class C>
inline constexpr bool kPlacementComponent =
    std::is_same_v<C, Position> || std::is_same_v<C, Pawn> || std::is_same_v<C, Zone>;

template <class C>
concept FreeComponent = !kPlacementComponent<std::remove_cvref_t<C>>;

// The component handed out read-only: the entity's place.
template <class C>
inline constexpr bool kReadOnlyComponent = std::is_same_v<C, Position>;

class EntityStore {
 public:
  EntityStore() = default;
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;
  EntityStore(EntityStore&&) noexcept = default;
  EntityStore& operator=(EntityStore&&) noexcept = default;

  // A new entity without a place (no `Position`, `Pawn` or `Zone`) and without an id; the world's
  // `create_entity` makes placed entities.
  template <FreeComponent... Cs>
  Entity spawn(Cs&&... components) {
    return ecs_.spawn(std::forward<Cs>(components)...);
  }

  bool contains(Entity e) const { return ecs_.contains(e); }
  std::size_t size() const { return ecs_.size(); }

  template <FreeComponent C>
  bool insert(Entity e, C&& component) {
    return ecs_.insert(e, std::forward<C>(component));
  }
  template <FreeComponent C>
  bool remove(Entity e) {
    return ecs_.template remove<C>(e);
  }

  // `Position` is handed out read-only.
  template <class C>
  auto* get(Entity e) {
    if constexpr (kReadOnlyComponent<C>) {
      return std::as_const(ecs_).template get<C>(e);
    } else {
      return ecs_.template get<C>(e);
    }
  }
  template <class C>
  const C* get(Entity e) const {
    return ecs_.template get<C>(e);
  }
  template <class C>
  bool has(Entity e) const {
    return ecs_.template has<C>(e);
  }
  // Many component types of one entity read at one slot lookup (see Ecs::reader).
  Ecs::EntityReader reader(Entity e) const { return ecs_.reader(e); }
  template <class C>
  std::size_t count() const {
    return ecs_.template count<C>();
  }

  // Calls fn(Entity, Cs&...) for every entity with all of Cs, in store order; `Position` comes as
  // a const reference. The store must not change structurally meanwhile.
  template <class... Cs, class Fn>
  void each(Fn&& fn) {
    ecs_.template each<Cs...>([&fn](Entity e, Cs&... cs) { fn(e, view(cs)...); });
  }
  template <class... Cs, class Fn>
  void each(Fn&& fn) const {
    ecs_.template each<Cs...>(std::forward<Fn>(fn));
  }
  template <class Fn>
  void each_entity(Fn&& fn) const {
    ecs_.each_entity(std::forward<Fn>(fn));
  }
  template <class... Cs>
  std::vector<Entity> collect() const {
    return ecs_.template collect<Cs...>();
  }
  // The handles of every entity with a C, and of every entity with a C and no Absent, in store
  // order, in room lent by the store (see Ecs::LentHandles and Ecs::gather_lacking).
  template <class C>
  Ecs::LentHandles gather() {
    return ecs_.template gather<C>();
  }
  template <class C, class Absent>
  Ecs::LentHandles gather_lacking() {
    return ecs_.template gather_lacking<C, Absent>();
  }
  // Every holder of a row-stored C with its Other or null, walked by row (see Ecs::each_by_row).
  template <class C, class Other, class Fn>
  void each_by_row(Fn&& fn) {
    ecs_.template each_by_row<C, Other>(std::forward<Fn>(fn));
  }
  std::vector<Entity> all_entities() const { return ecs_.all_entities(); }
  // The underlying store, read-only (for code written against the plain store).
  const Ecs& raw() const { return ecs_; }

 private:
  friend class GameWorld;

  template <class C>
  static auto& view(C& component) {
    if constexpr (kReadOnlyComponent<C>) {
      return std::as_const(component);
    } else {
      return component;
    }
  }

  Ecs ecs_;
};

}  // namespace ormela::world
