#pragma once

// The entity-component store: entities are slots with a generation, components are plain records
// kept per type in paged storage indexed by slot. Queries walk slots in ascending index order, so
// the same sequence of spawns and component changes always gives the same walk.
//
// A component type that only a few kinds of entity carry (the pawns' needs, skills, jobs, paths...)
// can ask to be stored by row instead: an entity that holds any such component is given a row, the
// lowest free one, and every row-stored type keeps its components in chunks indexed by that row.
// Those entities' components then sit side by side however far apart their slots are (a pawn's
// slot is one among a hundred thousand items, trees and tiles). A type asks for it by declaring
//   static constexpr bool kStoredByRow = true;
// in its definition. Both kinds give the same guarantees: pointers stay valid until the component
// is removed, and queries walk in slot order.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/fatal_error.hpp"
#include "world/slot_table.hpp"

namespace ormela::world {

// A handle to an entity: its slot and the generation of that slot when the entity was made. A
// handle whose generation no longer matches its slot reads as "no such entity".
struct Entity {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;

  friend bool operator==(const Entity&, const Entity&) = default;
  friend auto operator<=>(const Entity&, const Entity&) = default;
};

// Store order: by slot. Two live handles never share a slot, so this orders any list of them the
// way a walk of the store meets them.
constexpr bool store_order(Entity a, Entity b) { return a.index < b.index; }

// Debug text of a handle: "{index}v{generation}".
std::string to_string(Entity e);

// Whether the component type is stored by entity row (see the top of this file).
template <class T>
concept StoredByRow = requires { requires T::kStoredByRow; };

namespace detail {

inline std::uint32_t next_component_type_id() {
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// A process-wide small index per component type, handed out on first use.
template <class T>
inline const std::uint32_t component_type_id = next_component_type_id();

inline constexpr std::size_t kPageShift = 8;
inline constexpr std::size_t kPageSize = std::size_t{1} << kPageShift;  // slots per page
inline constexpr std::size_t kPageMask = kPageSize - 1;
inline constexpr std::size_t kWordsPerPage = kPageSize / 64;

using PresenceBits = std::array<std::uint64_t, kWordsPerPage>;

// The row of an entity that holds no row-stored component.
inline constexpr std::uint32_t kNoRow = ~std::uint32_t{0};
inline constexpr std::size_t kChunkShift = 8;
inline constexpr std::size_t kChunkRows = std::size_t{1} << kChunkShift;  // rows per chunk
inline constexpr std::size_t kChunkMask = kChunkRows - 1;

static_assert(kChunkRows == kPageSize, "pages and chunks share one block layout");

// Which of a block's kPageSize entries are present.
struct Presence {
  PresenceBits bits{};

  bool has(std::size_t i) const { return (bits[i >> 6] >> (i & 63)) & 1u; }
  void set(std::size_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
  void clear(std::size_t i) { bits[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
};

// kPageSize components of type T built in place, with their presence. The storage is left
// uninitialised until a component is built in it: zeroing a whole block for its first component
// would touch every byte of blocks that often hold a handful of components.
template <class T>
struct Block : Presence {
  alignas(T) std::byte storage[sizeof(T) * kPageSize];

  T* at(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage + i * sizeof(T))); }

  template <class U>
  void construct(std::size_t i, U&& value) {
    ::new (static_cast<void*>(storage + i * sizeof(T))) T(std::forward<U>(value));
    set(i);
  }

  void destroy(std::size_t i) {
    at(i)->~T();
    clear(i);
  }

  // Ends every present component (the block's owner is going away).
  void destroy_present() {
    for (std::size_t i = 0; i < kPageSize; ++i) {
      if (has(i)) at(i)->~T();
    }
  }
};

// Type-erased face of a pool: what the store needs to drop a component of a despawned entity.
class PoolBase {
 public:
  virtual ~PoolBase() = default;
  // Drops the component of the entity in `slot` (whose row is `row`), if it has one.
  virtual void erase(std::uint32_t slot, std::uint32_t row) = 0;
  virtual std::size_t size() const = 0;
};

// Components of one type, in pages of kPageSize slots. A page exists once a component was put in
// one of its slots; pointers to components stay valid until that component is removed.
template <class T>
class Pool final : public PoolBase {
 public:
  struct Page : Block<T> {
    std::uint32_t count = 0;
  };

  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  ~Pool() override {
    for (auto& page : pages_) {
      if (page) page->destroy_present();
    }
  }

  T* find(std::uint32_t slot, std::uint32_t /*row*/) {
    const std::size_t p = slot >> kPageShift;
    if (p >= pages_.size() || !pages_[p]) return nullptr;
    Page& page = *pages_[p];
    const std::size_t i = slot & kPageMask;
    return page.has(i) ? page.at(i) : nullptr;
  }

  // The component in a slot known to hold one.
  T* present(std::uint32_t slot, std::uint32_t /*row*/) { return pages_[slot >> kPageShift]->at(slot & kPageMask); }

  // The component at index `i` of a page, a walk having found its presence bit.
  T* at(Page& page, std::size_t i, std::uint32_t /*row*/) { return page.at(i); }

  // Puts a component in the slot, replacing one already there. Answers true when it was new.
  template <class U>
  bool put(std::uint32_t slot, std::uint32_t /*row*/, U&& value) {
    const std::size_t p = slot >> kPageShift;
    if (p >= pages_.size()) pages_.resize(p + 1);
    // Default-initialised: the presence bits and the count start empty, the storage untouched.
    if (!pages_[p]) pages_[p] = std::unique_ptr<Page>(new Page);
    Page& page = *pages_[p];
    const std::size_t i = slot & kPageMask;
    if (page.has(i)) {
      *page.at(i) = std::forward<U>(value);
      return false;
    }
    page.construct(i, std::forward<U>(value));
    ++page.count;
    ++size_;
    return true;
  }

  void erase(std::uint32_t slot, std::uint32_t /*row*/) override {
    const std::size_t p = slot >> kPageShift;
    if (p >= pages_.size() || !pages_[p]) return;
    Page& page = *pages_[p];
    const std::size_t i = slot & kPageMask;
    if (!page.has(i)) return;
    page.destroy(i);
    --page.count;
    --size_;
  }

  std::size_t size() const override { return size_; }
  std::size_t page_count() const { return pages_.size(); }
  Page* page(std::size_t p) { return p < pages_.size() ? pages_[p].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

// Components of one row-stored type. The components sit in chunks of kChunkRows rows indexed by
// the entity's row; a chunk exists once a component was put in one of its rows and never moves, so
// pointers stay valid until the component is removed. Presence is kept twice: per slot, in pages
// of kPageSize slots, for the walks in slot order; and per row, in the chunks, for the pool's own
// end.
template <class T>
class DensePool final : public PoolBase {
 public:
  struct Page : Presence {
    std::uint32_t count = 0;
  };

  using Chunk = Block<T>;

  DensePool() = default;
  DensePool(const DensePool&) = delete;
  DensePool& operator=(const DensePool&) = delete;

  ~DensePool() override {
    for (auto& chunk : chunks_) {
      if (chunk) chunk->destroy_present();
    }
  }

  T* find(std::uint32_t /*slot*/, std::uint32_t row) {
    if (row == kNoRow) return nullptr;
    const std::size_t c = row >> kChunkShift;
    if (c >= chunks_.size() || !chunks_[c]) return nullptr;
    Chunk& chunk = *chunks_[c];
    const std::size_t i = row & kChunkMask;
    return chunk.has(i) ? chunk.at(i) : nullptr;
  }

  // The component of an entity known to hold one.
  T* present(std::uint32_t /*slot*/, std::uint32_t row) { return chunks_[row >> kChunkShift]->at(row & kChunkMask); }

  // The component of the entity a walk found in a page, read through the entity's row.
  T* at(Page& /*page*/, std::size_t /*i*/, std::uint32_t row) { return present(0, row); }

  // Puts a component for the entity in `slot` with `row` (not kNoRow), replacing one already there.
  // Answers true when it was new.
  template <class U>
  bool put(std::uint32_t slot, std::uint32_t row, U&& value) {
    const std::size_t c = row >> kChunkShift;
    if (c >= chunks_.size()) chunks_.resize(c + 1);
    // Default-initialised storage, as in the paged pools: only a component built in it is touched.
    if (!chunks_[c]) chunks_[c] = std::unique_ptr<Chunk>(new Chunk);
    Chunk& chunk = *chunks_[c];
    const std::size_t i = row & kChunkMask;
    if (chunk.has(i)) {
      *chunk.at(i) = std::forward<U>(value);
      return false;
    }
    chunk.construct(i, std::forward<U>(value));

    const std::size_t p = slot >> kPageShift;
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (!pages_[p]) pages_[p] = std::make_unique<Page>();
    Page& page = *pages_[p];
    page.set(slot & kPageMask);
    ++page.count;
    ++size_;
    return true;
  }

  void erase(std::uint32_t slot, std::uint32_t row) override {
    if (find(slot, row) == nullptr) return;
    chunks_[row >> kChunkShift]->destroy(row & kChunkMask);
    Page& page = *pages_[slot >> kPageShift];
    page.clear(slot & kPageMask);
    --page.count;
    --size_;
  }

  std::size_t size() const override { return size_; }
  std::size_t page_count() const { return pages_.size(); }
  Page* page(std::size_t p) { return p < pages_.size() ? pages_[p].get() : nullptr; }
  std::size_t chunk_count() const { return chunks_.size(); }
  Chunk* chunk(std::size_t c) { return c < chunks_.size() ? chunks_[c].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

// The pool that keeps components of type T.
template <class T>
using PoolFor = std::conditional_t<StoredByRow<T>, DensePool<T>, Pool<T>>;

}  // namespace detail

class Ecs;

// Told about the store's changes to the component types it watches, so that an index of entities
// by component can stay true without anyone else keeping it. Calls come after the change; the
// store cannot be changed from inside them.
class ComponentObserver {
 public:
  virtual ~ComponentObserver() = default;
  // A watched component of `e` was inserted, replaced or removed, or `e` was made holding one.
  virtual void on_watched_change(const Ecs& ecs, Entity e) = 0;
  // `e` is about to leave the store (any entity, watched components or not).
  virtual void on_despawn(Entity e) = 0;
};

class Ecs {
 public:
  Ecs() = default;
  Ecs(const Ecs&) = delete;
  Ecs& operator=(const Ecs&) = delete;
  Ecs(Ecs&&) noexcept = default;
  Ecs& operator=(Ecs&&) noexcept = default;

  // Makes a new entity holding the given components (at most one of each type).
  template <class... Cs>
  Entity spawn(Cs&&... components) {
    static_assert(distinct<std::remove_cvref_t<Cs>...>(), "a bundle holds at most one component of each type");
    guard_not_iterating();
    Entity e = allocate_slot();
    (put_component(e.index, std::forward<Cs>(components)), ...);
    if (observer_ != nullptr && (watches(detail::component_type_id<std::remove_cvref_t<Cs>>) || ...)) notify(e);
    return e;
  }

  // Reports every later change of the components Cs to `observer` (one observer per store; a
  // second call replaces the first). The observer must outlive the store or be replaced first.
  template <class... Cs>
  void watch(ComponentObserver* observer) {
    observer_ = observer;
    watched_ = {};
    (set_watched(detail::component_type_id<Cs>), ...);
  }

  // Removes the entity with all its components; a stale handle or a gone entity is passed over.
  // The slot's generation moves on, so every handle to it goes stale.
  void despawn(Entity e);

  bool contains(Entity e) const {
    return e.index < slots_.size() && slots_[e.index].alive && slots_[e.index].generation == e.generation;
  }

  // Number of live entities.
  std::size_t size() const { return live_; }

  // Inserts a component, replacing one of the same type. Answers false (and does nothing) for a
  // stale handle.
  template <class C>
  bool insert(Entity e, C&& component) {
    guard_not_iterating();
    if (!contains(e)) return false;
    put_component(e.index, std::forward<C>(component));
    if (observer_ != nullptr && watches(detail::component_type_id<std::remove_cvref_t<C>>)) notify(e);
    return true;
  }

  // Removes a component; an absent one or a stale handle is passed over. Answers whether one was
  // removed.
  template <class C>
  bool remove(Entity e) {
    guard_not_iterating();
    if (!contains(e)) return false;
    const std::uint32_t id = detail::component_type_id<C>;
    if (id >= pools_.size() || !pools_[id]) return false;
    Slot& slot = slots_[e.index];
    if (!has_bit(slot, id)) return false;
    pools_[id]->erase(e.index, slot.row);
    clear_bit(slot, id);
    if constexpr (StoredByRow<C>) {
      if (!holds_row_component(slot)) release_row(slot);
    }
    if (observer_ != nullptr && watches(id)) notify(e);
    return true;
  }

  // The slot's component mask answers an absent component, so only a present one is looked up in
  // its pool (views ask for dozens of component types per entity, most of them absent).
  template <class C>
  C* get(Entity e) {
    const std::uint32_t id = detail::component_type_id<C>;
    if (e.index >= slots_.size() || id >= kMaxComponentTypes) return nullptr;
    const Slot& slot = slots_[e.index];
    if (!slot.alive || slot.generation != e.generation || !has_bit(slot, id)) return nullptr;
    return static_cast<detail::PoolFor<C>*>(pools_[id].get())->present(e.index, slot.row);
  }

  template <class C>
  const C* get(Entity e) const {
    return const_cast<Ecs*>(this)->get<C>(e);
  }

  template <class C>
  bool has(Entity e) const {
    return get<C>(e) != nullptr;
  }

 private:
  struct Slot;

 public:
  // Reads many component types of one entity at one lookup of its slot: each type is then a bit of
  // the slot's mask, and a present one a page access (views ask for dozens of types per entity,
  // most of them absent). Valid while the store is not changed.
  class EntityReader {
   public:
    template <class C>
    const C* get() const {
      const std::uint32_t id = detail::component_type_id<C>;
      if (slot_ == nullptr || id >= kMaxComponentTypes || !has_bit(*slot_, id)) return nullptr;
      return static_cast<detail::PoolFor<C>*>(ecs_->pools_[id].get())->present(index_, slot_->row);
    }
    template <class C>
    bool has() const {
      return get<C>() != nullptr;
    }

   private:
    friend class Ecs;
    EntityReader(const Ecs* ecs, const Slot* slot, std::uint32_t index) : ecs_(ecs), slot_(slot), index_(index) {}
    const Ecs* ecs_;
    const Slot* slot_;  // null for a handle that names no entity
    std::uint32_t index_;
  };

  // The reader of the entity's components; one that finds none for a stale or unknown handle.
  EntityReader reader(Entity e) const { return EntityReader(this, contains(e) ? &slots_[e.index] : nullptr, e.index); }

  // Number of live entities that carry a component of type C.
  template <class C>
  std::size_t count() const {
    auto* pool = const_cast<Ecs*>(this)->find_pool<C>();
    return pool ? pool->size() : 0;
  }

  // Calls fn(Entity, Cs&...) for every entity that has all of Cs, in ascending slot order. The
  // store must not be changed structurally (spawn, despawn, insert, remove) during the walk:
  // collect the handles first, then act.
  template <class... Cs, class Fn>
  void each(Fn&& fn) {
    static_assert(sizeof...(Cs) > 0);
    walk<Cs...>(fn, std::index_sequence_for<Cs...>{});
  }

  // The same walk with read-only access to the components.
  template <class... Cs, class Fn>
  void each(Fn&& fn) const {
    const_cast<Ecs*>(this)->each<Cs...>([&fn](Entity e, Cs&... cs) { fn(e, std::as_const(cs)...); });
  }

  // Calls fn(Entity) for every live entity in ascending slot order (the store order).
  template <class Fn>
  void each_entity(Fn&& fn) const {
    IterationGuard guard(const_cast<Ecs&>(*this));
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].alive) fn(Entity{static_cast<std::uint32_t>(i), slots_[i].generation});
    }
  }

  // The handles of every entity that has all of Cs, in store order.
  template <class... Cs>
  std::vector<Entity> collect() const {
    if constexpr (sizeof...(Cs) == 1) {
      std::vector<Entity> out;
      gather_handles_into<Cs..., void>(out);
      return out;
    } else {
      std::vector<Entity> out;
      each<Cs...>([&out](Entity e, const Cs&...) { out.push_back(e); });
      return out;
    }
  }

  // Handles gathered into room lent by the store, which goes back to it with the list: the walks
  // run every tick, which must gather their entities before they change the store, then ask for
  // no memory. For the thread that changes the store; a list must not outlive its store.
  class LentHandles {
   public:
    LentHandles(LentHandles&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), list_(std::move(other.list_)) {}
    LentHandles(const LentHandles&) = delete;
    LentHandles& operator=(const LentHandles&) = delete;
    LentHandles& operator=(LentHandles&&) = delete;
    ~LentHandles() {
      if (owner_ != nullptr) owner_->give_back(std::move(list_));
    }

    std::vector<Entity>::const_iterator begin() const { return list_.cbegin(); }
    std::vector<Entity>::const_iterator end() const { return list_.cend(); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }

   private:
    friend class Ecs;
    explicit LentHandles(Ecs& owner) : owner_(&owner), list_(owner.lend()) {}
    Ecs* owner_;
    std::vector<Entity> list_;
  };

  // What collect<C>() answers, in lent room.
  template <class C>
  LentHandles gather() {
    LentHandles out(*this);
    gather_handles_into<C, void>(out.list_);
    return out;
  }

  // The handles of every entity that has a C and no Absent, in store order, in lent room. Only the
  // two types' presence pages are read to find them, so passing over most of the holders of a C
  // (pawns that already have a job, among thousands) costs no read of their slots.
  template <class C, class Absent>
  LentHandles gather_lacking() {
    static_assert(!std::is_same_v<C, Absent>);
    LentHandles out(*this);
    gather_handles_into<C, Absent>(out.list_);
    return out;
  }

  // A row met by each_by_row: its entity's handle is read from the slot only when asked for.
  class RowEntity {
   public:
    Entity entity() const { return Entity{slot_, ecs_->slots_[slot_].generation}; }

   private:
    friend class Ecs;
    RowEntity(const Ecs* ecs, std::uint32_t slot) : ecs_(ecs), slot_(slot) {}
    const Ecs* ecs_;
    std::uint32_t slot_;
  };

  // Calls fn(RowEntity, C&, Other*) for every entity holding a C, where `Other` is its component of
  // that type or null; both types are row-stored. The walk goes by row, reading only the two types'
  // chunks: a walk over every pawn each tick that rarely needs a pawn's handle then waits for no
  // slot of the store. Rows follow no slot order, so this is for work whose outcome does not
  // depend on the order it meets the entities in. The store must not be changed structurally
  // during the walk.
  template <StoredByRow C, StoredByRow Other, class Fn>
  void each_by_row(Fn&& fn) {
    static_assert(!std::is_same_v<C, Other>);
    auto* with = find_pool<C>();
    if (with == nullptr) return;
    auto* other = find_pool<Other>();
    IterationGuard guard(*this);
    for (std::size_t c = 0; c < with->chunk_count(); ++c) {
      auto* chunk = with->chunk(c);
      if (chunk == nullptr) continue;
      auto* other_chunk = other != nullptr ? other->chunk(c) : nullptr;
      for (std::size_t w = 0; w < detail::kWordsPerPage; ++w) {
        std::uint64_t word = chunk->bits[w];
        while (word != 0) {
          const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
          word &= word - 1;
          Other* found = other_chunk != nullptr && other_chunk->has(i) ? other_chunk->at(i) : nullptr;
          fn(RowEntity(this, row_slots_[(c << detail::kChunkShift) + i]), *chunk->at(i), found);
        }
      }
    }
  }

  std::vector<Entity> all_entities() const {
    std::vector<Entity> out;
    out.reserve(live_);
    each_entity([&out](Entity e) { out.push_back(e); });
    return out;
  }

 private:
  // The server uses some sixty component types. At 128 a slot (handle, row, mask) takes 32 bytes,
  // two to a cache line: every component read goes through its entity's slot, and a walk over
  // neighbouring entities (an island's targets) reads two thirds of the lines that 48-byte slots took.
  static constexpr std::size_t kMaxComponentTypes = 128;

  struct alignas(32) Slot {
    std::uint32_t generation = 0;
    // The entity's row while it holds a row-stored component, else kNoRow.
    std::uint32_t row = detail::kNoRow;
    bool alive = false;
    std::array<std::uint64_t, kMaxComponentTypes / 64> mask{};
  };
  static_assert(sizeof(Slot) == 32, "a slot fills half a cache line");

  using TypeMask = std::array<std::uint64_t, kMaxComponentTypes / 64>;

  // Entities far apart in the store have their slots far apart, and a walk that read each slot in
  // turn waited for memory once an entity. Handles are gathered from the presence words first,
  // indexes only, and their generations read after with the slots asked for this many ahead.
  static constexpr std::size_t kSlotsAhead = 16;

  // Spare rooms of lists given back, at most this many kept.
  static constexpr std::size_t kSpareHandleLists = 4;

  // A spare list's room (its contents left for the gathering to clear), or none.
  std::vector<Entity> lend() {
    if (spare_handle_lists_.empty()) return {};
    std::vector<Entity> list = std::move(spare_handle_lists_.back());
    spare_handle_lists_.pop_back();
    return list;
  }
  void give_back(std::vector<Entity>&& list) {
    if (spare_handle_lists_.size() < kSpareHandleLists) spare_handle_lists_.push_back(std::move(list));
  }

  // The handles of the entities holding a C and, unless Absent is void, no Absent, into `out`,
  // which is emptied first.
  template <class C, class Absent>
  void gather_handles_into(std::vector<Entity>& out) const {
    out.clear();
    auto* with = const_cast<Ecs*>(this)->find_pool<C>();
    if (with == nullptr) return;
    if constexpr (std::is_void_v<Absent>) out.reserve(with->size());
    const auto absent_bits = [this](std::size_t p) -> const detail::PresenceBits* {
      if constexpr (std::is_void_v<Absent>) {
        return nullptr;
      } else {
        auto* pool = const_cast<Ecs*>(this)->find_pool<Absent>();
        auto* page = pool != nullptr ? pool->page(p) : nullptr;
        return page != nullptr ? &page->bits : nullptr;
      }
    };
    for (std::size_t p = 0; p < with->page_count(); ++p) {
      const auto* page = with->page(p);
      if (page == nullptr || page->count == 0) continue;
      const detail::PresenceBits* absent = absent_bits(p);
      for (std::size_t w = 0; w < detail::kWordsPerPage; ++w) {
        std::uint64_t word = page->bits[w] & ~(absent != nullptr ? (*absent)[w] : std::uint64_t{0});
        while (word != 0) {
          const std::size_t bit = static_cast<std::size_t>(std::countr_zero(word));
          word &= word - 1;
          out.push_back(Entity{static_cast<std::uint32_t>((p << detail::kPageShift) + w * 64 + bit), 0});
        }
      }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i + kSlotsAhead < out.size()) __builtin_prefetch(&slots_[out[i + kSlotsAhead].index]);
      out[i].generation = slots_[out[i].index].generation;
    }
  }

  template <class... Cs, class Fn, std::size_t... I>
  void walk(Fn& fn, std::index_sequence<I...>) {
    const std::tuple<detail::PoolFor<Cs>*...> pools{find_pool<Cs>()...};
    if (((std::get<I>(pools) == nullptr) || ...)) return;
    const std::size_t page_count = std::min({std::get<I>(pools)->page_count()...});
    IterationGuard guard(*this);
    for (std::size_t p = 0; p < page_count; ++p) {
      const std::tuple<typename detail::PoolFor<Cs>::Page*...> pages{std::get<I>(pools)->page(p)...};
      if (((std::get<I>(pages) == nullptr || std::get<I>(pages)->count == 0) || ...)) continue;
      for (std::size_t w = 0; w < detail::kWordsPerPage; ++w) {
        std::uint64_t word = (std::get<I>(pages)->bits[w] & ...);
        while (word != 0) {
          const std::size_t bit = static_cast<std::size_t>(std::countr_zero(word));
          word &= word - 1;
          const std::size_t i = w * 64 + bit;
          const auto index = static_cast<std::uint32_t>((p << detail::kPageShift) + i);
          const Slot& slot = slots_[index];
          fn(Entity{index, slot.generation}, *std::get<I>(pools)->at(*std::get<I>(pages), i, slot.row)...);
        }
      }
    }
  }

  struct IterationGuard {
    explicit IterationGuard(Ecs& store) : ecs(store) { ++ecs.iterating_; }
    ~IterationGuard() { --ecs.iterating_; }
    Ecs& ecs;
  };

  template <class... Ts>
  static constexpr bool distinct() {
    if constexpr (sizeof...(Ts) <= 1) {
      return true;
    } else {
      return distinct_impl<Ts...>();
    }
  }
  template <class T, class... Rest>
  static constexpr bool distinct_impl() {
    if constexpr (sizeof...(Rest) == 0) {
      return true;
    } else {
      return (!std::is_same_v<T, Rest> && ...) && distinct_impl<Rest...>();
    }
  }

  static bool has_bit(const Slot& s, std::uint32_t id) { return (s.mask[id >> 6] >> (id & 63)) & 1u; }
  static void set_bit(Slot& s, std::uint32_t id) { s.mask[id >> 6] |= std::uint64_t{1} << (id & 63); }
  static void clear_bit(Slot& s, std::uint32_t id) { s.mask[id >> 6] &= ~(std::uint64_t{1} << (id & 63)); }

  void guard_not_iterating() const {
    if (iterating_ != 0) throw utils::FatalError("entity store changed during a query");
  }

  Entity allocate_slot();

  bool watches(std::uint32_t id) const { return id < kMaxComponentTypes && ((watched_[id >> 6] >> (id & 63)) & 1u); }
  void set_watched(std::uint32_t id) {
    if (id >= kMaxComponentTypes) throw utils::FatalError("too many component types");
    watched_[id >> 6] |= std::uint64_t{1} << (id & 63);
  }
  void notify(Entity e) {
    IterationGuard guard(*this);
    observer_->on_watched_change(*this, e);
  }

  template <class C>
  detail::PoolFor<C>* find_pool() {
    const std::uint32_t id = detail::component_type_id<C>;
    if (id >= pools_.size()) return nullptr;
    return static_cast<detail::PoolFor<C>*>(pools_[id].get());
  }

  template <class C>
  detail::PoolFor<C>& pool() {
    const std::uint32_t id = detail::component_type_id<C>;
    if (id >= kMaxComponentTypes) throw utils::FatalError("too many component types");
    if (id >= pools_.size()) pools_.resize(id + 1);
    if (!pools_[id]) {
      pools_[id] = std::make_unique<detail::PoolFor<C>>();
      if constexpr (StoredByRow<C>) row_types_[id >> 6] |= std::uint64_t{1} << (id & 63);
    }
    return static_cast<detail::PoolFor<C>&>(*pools_[id]);
  }

  template <class C>
  void put_component(std::uint32_t index, C&& component) {
    using T = std::remove_cvref_t<C>;
    detail::PoolFor<T>& to = pool<T>();
    Slot& slot = slots_[index];
    if constexpr (StoredByRow<T>) {
      if (slot.row == detail::kNoRow) slot.row = acquire_row(index);
    }
    to.put(index, slot.row, std::forward<C>(component));
    set_bit(slot, detail::component_type_id<T>);
  }

  // Whether the entity still holds a component of a row-stored type.
  bool holds_row_component(const Slot& slot) const {
    for (std::size_t w = 0; w < slot.mask.size(); ++w) {
      if ((slot.mask[w] & row_types_[w]) != 0) return true;
    }
    return false;
  }

  // The lowest row no entity holds, so that the rows in use stay packed at the front.
  // The slot of the entity that holds it is noted with the row, for the walks by row.
  std::uint32_t acquire_row(std::uint32_t slot_index);
  void release_row(Slot& slot);

  SlotTable<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<std::unique_ptr<detail::PoolBase>> pools_;
  TypeMask row_types_{};                  // the row-stored types among the pools
  std::vector<std::uint32_t> free_rows_;  // rows given back, a min-heap
  std::uint32_t next_row_ = 0;            // rows below it were handed out once
  std::vector<std::uint32_t> row_slots_;  // by row: the slot of the entity holding it, while held
  std::size_t live_ = 0;
  int iterating_ = 0;
  ComponentObserver* observer_ = nullptr;
  std::array<std::uint64_t, kMaxComponentTypes / 64> watched_{};
  std::vector<std::vector<Entity>> spare_handle_lists_;
};

}  // namespace ormela::world

template <>
struct std::hash<ormela::world::Entity> {
  std::size_t operator()(const ormela::world::Entity& e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
  }
};
