#include "views/serialize.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <span>

#include "world/game_world.hpp"
#include "world/prefetch.hpp"
#include "items/item_stack.hpp"

namespace ormela::world {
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

}  // namespace

SerializedEntity serialize_entity(const GameWorld& world, Entity e) {
  SerializedEntity v;
  if (auto id = world.get_string_id(e)) v.id = std::move(*id);
  v.position = copy_of<Position>(world, e);
  v.render = copy_of<Render>(world, e);
  v.name = copy_of<Name>(world, e);
  v.tile = copy_of<Tile>(world, e);
  v.pawn = copy_of<Pawn>(world, e);
  v.blocking = marker_flag(world.ecs.has<Blocking>(e));
  if (const Owner* owner = world.ecs.get<Owner>(e)) v.owner_id = owner->id;
  if (const Teleporter* t = world.ecs.get<Teleporter>(e)) {
    Teleporter shown = *t;
    shown.label = world.teleporter_label_for(*t);
    v.teleporter = std::move(shown);
  }
  v.hunger = copy_of<Hunger>(world, e);
  v.tiredness = copy_of<Tiredness>(world, e);
  v.mood = copy_of<Mood>(world, e);
  v.edible = copy_of<Edible>(world, e);
  v.perishable = copy_of<Perishable>(world, e);
  v.leisure_item = copy_of<LeisureItem>(world, e);
  v.sleepable = copy_of<Sleepable>(world, e);
  v.sleeping = copy_of<Sleeping>(world, e);
  if (const Inventory* inventory = world.ecs.get<Inventory>(e)) {
    v.inventory = *inventory;
    v.inventory_slots.reserve(inventory->items.size());
    for (const std::string& item_id : inventory->items) v.inventory_slots.push_back(inventory_slot(world, item_id));
  }
  v.item_stack = copy_of<ItemStack>(world, e);
  v.entity_type = copy_of<EntityType>(world, e);
  v.harvestable = copy_of<Harvestable>(world, e);
  v.choppable = copy_of<Choppable>(world, e);
  v.mineable = copy_of<Mineable>(world, e);
  v.haulable = marker_flag(world.ecs.has<Haulable>(e));
  v.designated = copy_of<Designated>(world, e);
  v.zone = copy_of<Zone>(world, e);
  v.size = copy_of<Size>(world, e);
  v.buildable = copy_of<Buildable>(world, e);
  v.under_construction = copy_of<UnderConstruction>(world, e);
  v.plantable = copy_of<Plantable>(world, e);
  v.being_planted = copy_of<BeingPlanted>(world, e);
  v.interior_layout = copy_of<InteriorLayout>(world, e);
  v.workshop = copy_of<Workshop>(world, e);
  v.growable = copy_of<Growable>(world, e);
  v.growth_sprites = copy_of<GrowthSprites>(world, e);
  v.work_preferences = copy_of<WorkPreferences>(world, e);
  v.skills = copy_of<Skills>(world, e);
  v.move_path = copy_of<MovePath>(world, e);
  v.workshop_state = copy_of<WorkshopState>(world, e);
  v.vitality = copy_of<Vitality>(world, e);
  v.combat_disposition = copy_of<CombatDisposition>(world, e);
  v.hostile = marker_flag(world.ecs.has<Hostile>(e));
  v.suspended_work_order = copy_of<SuspendedWorkOrder>(world, e);
  v.portal_link = copy_of<PortalLink>(world, e);
  v.pending_portal_offers = copy_of<PendingPortalOffers>(world, e);
  return v;
}

namespace {

// The text of a string, when it is held outside the string object (a short one lives inside it).
void prefetch_text(const std::string& s) {
  const auto* object = reinterpret_cast<const char*>(&s);
  if (s.data() < object || s.data() >= object + sizeof(std::string)) prefetch_bytes(s.data(), s.size());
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

}  // namespace

// Field for field the order of `write(MsgpackWriter&, const SerializedEntity&)`.
void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity e) {
  write_entity_view(w, world, e, world.id_text(e));
}

void write_entity_view(MsgpackWriter& w, const GameWorld& world, Entity e, std::string_view id) {
  // Every component is read through one lookup of the entity's slot.
  const Ecs::EntityReader c = world.ecs.reader(e);
  w.write_array_header(kSerializedEntityFieldCount);
  w.write_str(id);
  FieldWriter f(w);
  write_component<Position>(f, c);
  write_component<Render>(f, c);
  write_component<Name>(f, c);
  write_component<Tile>(f, c);
  write_component<Pawn>(f, c);
  write_marker<Blocking>(f, c);
  if (const Owner* owner = c.get<Owner>()) {
    f.value().write_str(owner->id);
  } else {
    f.nil();
  }
  if (const Teleporter* t = c.get<Teleporter>()) {
    Teleporter shown = *t;
    shown.label = world.teleporter_label_for(*t);
    write(f.value(), shown);
  } else {
    f.nil();
  }
  write_component<Hunger>(f, c);
  write_component<Tiredness>(f, c);
  write_component<Mood>(f, c);
  write_component<Edible>(f, c);
  write_component<Perishable>(f, c);
  write_component<LeisureItem>(f, c);
  write_component<Sleepable>(f, c);
  write_component<Sleeping>(f, c);
  if (const Inventory* inventory = c.get<Inventory>()) {
    MsgpackWriter& out = f.value();
    write(out, *inventory);
    out.write_array_header(inventory->items.size());
    for (const std::string& item_id : inventory->items) write_inventory_slot(out, world, item_id);
  } else {
    f.nil();
    f.value().write_array_header(0);
  }
  write_component<ItemStack>(f, c);
  write_component<EntityType>(f, c);
  write_component<Harvestable>(f, c);
  write_component<Choppable>(f, c);
  write_component<Mineable>(f, c);
  write_marker<Haulable>(f, c);
  write_component<Designated>(f, c);
  write_component<Zone>(f, c);
  write_component<Size>(f, c);
  write_component<Buildable>(f, c);
  write_component<UnderConstruction>(f, c);
  write_component<Plantable>(f, c);
  write_component<BeingPlanted>(f, c);
  write_component<InteriorLayout>(f, c);
  write_component<Workshop>(f, c);
  write_component<Growable>(f, c);
  write_component<GrowthSprites>(f, c);
  write_component<WorkPreferences>(f, c);
  write_component<Skills>(f, c);
  write_component<MovePath>(f, c);
  write_component<WorkshopState>(f, c);
  write_component<Vitality>(f, c);
  write_component<CombatDisposition>(f, c);
  write_marker<Hostile>(f, c);
  write_component<SuspendedWorkOrder>(f, c);
  write_component<PortalLink>(f, c);
  write_component<PendingPortalOffers>(f, c);
  f.finish();
}

void prefetch_entity_view(const GameWorld& world, Entity e) {
  const Ecs::EntityReader c = world.ecs.reader(e);
  // Every component the view writes that is bigger than a flag.
  prefetch_components<Position, Render, Name, Tile, Pawn, Owner, Teleporter, Hunger, Tiredness, Mood, Edible,
                      Perishable, LeisureItem, Sleepable, Inventory, ItemStack, EntityType, Harvestable, Choppable,
                      Mineable, Designated, Zone, Size, Buildable, UnderConstruction, Plantable, BeingPlanted,
                      InteriorLayout, Workshop, Growable, GrowthSprites, WorkPreferences, Skills, MovePath,
                      WorkshopState, Vitality, CombatDisposition, SuspendedWorkOrder, PortalLink,
                      PendingPortalOffers>(c);
}

void prefetch_entity_view_contents(const GameWorld& world, Entity e) {
  const Ecs::EntityReader c = world.ecs.reader(e);
  const std::string_view id = world.id_text(e);
  prefetch_bytes(id.data(), id.size());
  if (const Name* name = c.get<Name>()) {
    prefetch_text(name->full);
    prefetch_text(name->first);
    prefetch_text(name->last);
  }
  if (const Owner* owner = c.get<Owner>()) prefetch_text(owner->id);
  if (const EntityType* type = c.get<EntityType>()) prefetch_text(type->str());
  if (const MovePath* path = c.get<MovePath>()) {
    prefetch_bytes(path->segments.data(), path->segments.size() * sizeof(AreaStep));
  }
  if (const Inventory* inventory = c.get<Inventory>()) {
    prefetch_bytes(inventory->items.data(), inventory->items.size() * sizeof(std::string));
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

}  // namespace ormela::world
