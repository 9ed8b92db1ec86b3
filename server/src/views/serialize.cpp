#include "views/serialize.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "world/game_world.hpp"
#include "world/prefetch.hpp"
#include "items/item_stack.hpp"

namespace ormela::views {

using world::Ecs;

namespace {

constexpr std::string_view kUnknownItemType = "Unknown";

template <class C>
std::optional<C> copy_of(const GameWorld& world, Entity entity) {
  if (const C* c = world.ecs.get<C>(entity)) return *c;
  return std::nullopt;
}

// What an inventory slot shows of a listed item, read in place.
struct SlotFacts {
  std::string_view entity_type = kUnknownItemType;
  items::StackSize stack;  // count 0 and max 0 for an item that is gone
  std::optional<std::uint64_t> perishable_expires_at_tick;
};

SlotFacts inventory_slot_facts(const GameWorld& world, std::string_view item_id) {
  SlotFacts facts;
  const std::optional<Entity> item = world.entity_by_id(item_id);
  if (!item) return facts;
  if (const EntityType* type = world.ecs.get<EntityType>(*item)) facts.entity_type = type->as_str();
  facts.stack = items::read_item_stack(world, *item);
  if (const Perishable* p = world.ecs.get<Perishable>(*item)) facts.perishable_expires_at_tick = p->expires_at_tick;
  return facts;
}

InventorySlotSnapshot inventory_slot(const GameWorld& world, const std::string& item_id) {
  const SlotFacts facts = inventory_slot_facts(world, item_id);
  InventorySlotSnapshot slot;
  slot.item_id = item_id;
  slot.entity_type = EntityType(facts.entity_type);
  slot.count = facts.stack.count;
  slot.max = facts.stack.max;
  slot.perishable_expires_at_tick = facts.perishable_expires_at_tick;
  return slot;
}

// A slot read from the carried item in place, without copying its id and type into a snapshot
// first (views of carrying pawns are written every tick they change).
void write_inventory_slot(MsgpackWriter& w, const GameWorld& world, std::string_view item_id) {
  const SlotFacts facts = inventory_slot_facts(world, item_id);
  ::ormela::write_inventory_slot(w, item_id, facts.entity_type, facts.stack.count, facts.stack.max,
                                 facts.perishable_expires_at_tick);
}


// ---- Where each field of the view comes from ------------------------------------------------------
// The view's field table (serialized_entity.hpp) is the one list of its fields. A field that holds a
// component of its own type is a copy of that component; the few others are named here.

template <auto A, auto B>
inline constexpr bool kSameMember = false;
template <auto A>
inline constexpr bool kSameMember<A, A> = true;

template <std::size_t I>
inline constexpr auto kViewField = field_at<I>(MessageSchema<SerializedEntity>::fields).member;

// The marker a field shows as true while the entity has it; void for a field that is no marker.
template <auto Member>
struct MarkerOf {
  using type = void;
};
template <>
struct MarkerOf<&SerializedEntity::blocking> {
  using type = Blocking;
};
template <>
struct MarkerOf<&SerializedEntity::haulable> {
  using type = Haulable;
};
template <>
struct MarkerOf<&SerializedEntity::hostile> {
  using type = Hostile;
};

enum class ViewSource : std::uint8_t {
  Id,              // the entity's registered id
  Component,       // a copy of the component of the field's type
  Marker,          // true while the entity has the marker
  OwnerId,         // the id its Owner names
  Teleporter,      // the Teleporter with the label the world shows for it
  Inventory,       // the Inventory; the slots of its items follow it
  InventorySlots,  // written and filled with the Inventory
};

template <auto Member>
constexpr ViewSource view_source() {
  if constexpr (kSameMember<Member, &SerializedEntity::id>) {
    return ViewSource::Id;
  } else if constexpr (!std::is_void_v<typename MarkerOf<Member>::type>) {
    return ViewSource::Marker;
  } else if constexpr (kSameMember<Member, &SerializedEntity::owner_id>) {
    return ViewSource::OwnerId;
  } else if constexpr (kSameMember<Member, &SerializedEntity::teleporter>) {
    return ViewSource::Teleporter;
  } else if constexpr (kSameMember<Member, &SerializedEntity::inventory>) {
    return ViewSource::Inventory;
  } else if constexpr (kSameMember<Member, &SerializedEntity::inventory_slots>) {
    return ViewSource::InventorySlots;
  } else {
    return ViewSource::Component;
  }
}

// The component a plain field copies: C for std::optional<C>.
template <auto Member>
using ViewComponent = typename std::remove_cvref_t<decltype(std::declval<const SerializedEntity&>().*Member)>::value_type;

template <auto Member, std::size_t... I>
constexpr std::size_t view_index(std::index_sequence<I...>) {
  std::size_t at = 0;
  (void)((kSameMember<kViewField<I>, Member> ? (at = I, true) : false) || ...);
  return at;
}
template <auto Member>
inline constexpr std::size_t kViewIndex =
    view_index<Member>(std::make_index_sequence<kSerializedEntityFieldCount>{});

static_assert(kViewIndex<&SerializedEntity::id> == 0, "the id leads the view");
static_assert(kViewIndex<&SerializedEntity::inventory_slots> == kViewIndex<&SerializedEntity::inventory> + 1,
              "the slots are written right after the inventory they list");

Teleporter shown_teleporter(const GameWorld& world, const Teleporter& t) {
  Teleporter shown = t;
  shown.label = world.teleporter_label_for(t);
  return shown;
}

template <auto Member>
void fill_field(SerializedEntity& v, const GameWorld& world, Entity e) {
  constexpr ViewSource kSource = view_source<Member>();
  if constexpr (kSource == ViewSource::Id) {
    if (auto id = world.get_string_id(e)) v.id = std::move(*id);
  } else if constexpr (kSource == ViewSource::Component) {
    v.*Member = copy_of<ViewComponent<Member>>(world, e);
  } else if constexpr (kSource == ViewSource::Marker) {
    v.*Member = marker_flag(world.ecs.has<typename MarkerOf<Member>::type>(e));
  } else if constexpr (kSource == ViewSource::OwnerId) {
    if (const Owner* owner = world.ecs.get<Owner>(e)) v.owner_id = owner->id;
  } else if constexpr (kSource == ViewSource::Teleporter) {
    if (const Teleporter* t = world.ecs.get<Teleporter>(e)) v.teleporter = shown_teleporter(world, *t);
  } else if constexpr (kSource == ViewSource::Inventory) {
    if (const Inventory* inventory = world.ecs.get<Inventory>(e)) {
      v.inventory = *inventory;
      v.inventory_slots.reserve(inventory->items.size());
      for (const std::string& item_id : inventory->items) {
        v.inventory_slots.push_back(inventory_slot(world, item_id));
      }
    }
  }
}

template <std::size_t... I>
void fill_view(SerializedEntity& v, const GameWorld& world, Entity e, std::index_sequence<I...>) {
  (fill_field<kViewField<I>>(v, world, e), ...);
}

}  // namespace

SerializedEntity serialize_entity(const GameWorld& world, Entity e) {
  SerializedEntity v;
  fill_view(v, world, e, std::make_index_sequence<kSerializedEntityFieldCount>{});
  return v;
}

namespace {

// The text of a string, when it is held outside the string object (a short one lives inside it).
void prefetch_text(const std::string& s) {
  const auto* object = reinterpret_cast<const char*>(&s);
  if (s.data() < object || s.data() >= object + sizeof(std::string)) world::prefetch_bytes(s.data(), s.size());
}

// Writes a view's fields in order, holding back each run of nils (most of an entity's components
// are absent) until the next value, so that a run is one fill. Between two values nothing is
// stored, so the presence checks of a run read the entity's slot once instead of after every byte.
class FieldWriter {
 public:
  explicit FieldWriter(MsgpackWriter& w) : w_(w) {}
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  void nil() { ++nils_; }
  // The writer, for the next value (the nils held back written first).
  MsgpackWriter& value() {
    flush();
    return w_;
  }
  void finish() { flush(); }

 private:
  void flush() {
    w_.write_nils(nils_);
    nils_ = 0;
  }

  MsgpackWriter& w_;
  std::size_t nils_ = 0;
};

template <class C>
void write_component(FieldWriter& f, const Ecs::EntityReader& components) {
  if (const C* c = components.get<C>()) {
    write(f.value(), *c);
  } else {
    f.nil();
  }
}

template <class Marker>
void write_marker(FieldWriter& f, const Ecs::EntityReader& components) {
  if (components.has<Marker>()) {
    f.value().write_bool(true);
  } else {
    f.nil();
  }
}


template <auto Member>
void write_view_field(FieldWriter& f, const GameWorld& world, const Ecs::EntityReader& c) {
  constexpr ViewSource kSource = view_source<Member>();
  static_assert(kSource != ViewSource::Id, "the id is written before the fields");
  if constexpr (kSource == ViewSource::Component) {
    write_component<ViewComponent<Member>>(f, c);
  } else if constexpr (kSource == ViewSource::Marker) {
    write_marker<typename MarkerOf<Member>::type>(f, c);
  } else if constexpr (kSource == ViewSource::OwnerId) {
    if (const Owner* owner = c.get<Owner>()) {
      f.value().write_str(owner->id);
    } else {
      f.nil();
    }
  } else if constexpr (kSource == ViewSource::Teleporter) {
    if (const Teleporter* t = c.get<Teleporter>()) {
      write(f.value(), shown_teleporter(world, *t));
    } else {
      f.nil();
    }
  } else if constexpr (kSource == ViewSource::Inventory) {
    if (const Inventory* inventory = c.get<Inventory>()) {
      MsgpackWriter& out = f.value();
      write(out, *inventory);
      out.write_array_header(inventory->items.size());
      for (const std::string& item_id : inventory->items) write_inventory_slot(out, world, item_id);
    } else {
      f.nil();
      f.value().write_array_header(0);
    }
  }
}

// The fields after the id, in the view's order.
template <std::size_t... I>
void write_view_fields(FieldWriter& f, const GameWorld& world, const Ecs::EntityReader& c,
                       std::index_sequence<I...>) {
  (write_view_field<kViewField<I + 1>>(f, world, c), ...);
}

// Every component the view writes that is bigger than a flag.
template <auto Member>
void prefetch_view_field(const Ecs::EntityReader& c) {
  constexpr ViewSource kSource = view_source<Member>();
  if constexpr (kSource == ViewSource::Component) {
    if constexpr (!std::is_empty_v<ViewComponent<Member>>) prefetch_components<ViewComponent<Member>>(c);
  } else if constexpr (kSource == ViewSource::OwnerId) {
    prefetch_components<Owner>(c);
  } else if constexpr (kSource == ViewSource::Teleporter) {
    prefetch_components<Teleporter>(c);
  } else if constexpr (kSource == ViewSource::Inventory) {
    prefetch_components<Inventory>(c);
  }
}

template <std::size_t... I>
void prefetch_view_fields(const Ecs::EntityReader& c, std::index_sequence<I...>) {
  (prefetch_view_field<kViewField<I>>(c), ...);
}

}  // namespace

// Field for field the order of the view's table.
void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity e) {
  write_entity_view(w, world, e, world.id_text(e));
}

void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity e, std::string_view id) {
  // Every component is read through one lookup of the entity's slot.
  const Ecs::EntityReader c = world.ecs.reader(e);
  w.write_array_header(kSerializedEntityFieldCount);
  w.write_str(id);
  FieldWriter f(w);
  write_view_fields(f, world, c, std::make_index_sequence<kSerializedEntityFieldCount - 1>{});
  f.finish();
}

void prefetch_entity_view(const GameWorld& world, Entity e) {
  const Ecs::EntityReader c = world.ecs.reader(e);
  prefetch_view_fields(c, std::make_index_sequence<kSerializedEntityFieldCount>{});
}

void prefetch_entity_view_contents(const GameWorld& world, Entity e) {
  const Ecs::EntityReader c = world.ecs.reader(e);
  const std::string_view id = world.id_text(e);
  world::prefetch_bytes(id.data(), id.size());
  if (const Name* name = c.get<Name>()) {
    prefetch_text(name->full);
    prefetch_text(name->first);
    prefetch_text(name->last);
  }
  if (const Owner* owner = c.get<Owner>()) prefetch_text(owner->id);
  if (const EntityType* type = c.get<EntityType>()) prefetch_text(type->str());
  if (const MovePath* path = c.get<MovePath>()) {
    world::prefetch_bytes(path->segments.data(), path->segments.size() * sizeof(AreaStep));
  }
  if (const Inventory* inventory = c.get<Inventory>()) {
    world::prefetch_bytes(inventory->items.data(), inventory->items.size() * sizeof(std::string));
  }
}

std::vector<Entity> entities_listed_in_area(const GameWorld& world, std::string_view area) {
  // The area index lists exactly the entities whose position names the area, in store order.
  const std::span<const Entity> listed = world.entities_in_area(area);
  return std::vector<Entity>(listed.begin(), listed.end());
}

void write_entity_views(MsgpackWriter& w, const GameWorld& world, const std::vector<Entity>& listed) {
  w.write_array_header(listed.size());
  for (const Entity e : listed) write_entity_view(w, world, e);
}

std::vector<SerializedEntity> serialize_entities_in_area(const GameWorld& world, std::string_view area) {
  // The area index lists exactly the entities whose position names the area, in store order.
  const std::span<const Entity> listed = world.entities_in_area(area);
  std::vector<SerializedEntity> out;
  out.reserve(listed.size());
  for (const Entity e : listed) out.push_back(serialize_entity(world, e));
  return out;
}

std::vector<SerializedEntity> serialize_colonists_for_player(const GameWorld& world, std::string_view player) {
  std::vector<Entity> listed;
  world.ecs.each<Owner, Pawn>([&](Entity e, const Owner& owner, const Pawn&) {
    if (owner.id == player) listed.push_back(e);
  });
  std::vector<SerializedEntity> out;
  out.reserve(listed.size());
  for (const Entity e : listed) out.push_back(serialize_entity(world, e));
  return out;
}

}  // namespace ormela::views
