/*
 * Keeps one record per entity slot (generation, classes, type, area, cell) and, per area, sorted
 * entity lists that must agree with those records. Component changes enter through
 * on_watched_change and on_despawn, position changes through filed, moved and unfiled; they change
 * membership through add_to_lists and remove_from_lists, which also keep the totals, while moved
 * shifts only the cell blocks. An entry is taken out with the classes, type and cell it was filed
 * under, so the record may be overwritten only after the removal. Areas and types get numbers on
 * first sight that are never given back.
 */
#include "world/candidate_index.hpp"

#include <algorithm>
#include <cmath>

#include "components.hpp"
#include "enum_count.hpp"
#include "world/designation_kinds.hpp"
#include "world/faction_member.hpp"

namespace ormela::world {

// The lists are arrays sized by the count: a class added without raising it would be filed out of
// bounds.
static_assert(kCandidateClassCount == enumerator_count<CandidateClass>(), "one list per candidate class");

namespace {

// The enumerator's value is the bit position: Edible is 1, so its bit is 1 << 1 = 2. A 32-bit mask
// has room for 32 classes.
constexpr std::uint32_t bit(CandidateClass cls) { return std::uint32_t{1} << static_cast<std::uint32_t>(cls); }

// The union of the located classes' bits, so one AND tells whether an entity needs its cell kept:
// Edible (2), LeisureItem (4) and Sleepable (32) make 38.
constexpr std::uint32_t kLocatedBits = [] {
  std::uint32_t bits = 0;
  for (const CandidateClass cls : kLocatedClasses) bits |= bit(cls);
  return bits;
}();

}  // namespace

void CandidateIndex::attach(Ecs& ecs) {
  // Each component that classes_of or type_of reads has to be named here, or its changes would
  // leave the lists stale. Owner decides no class; it is watched for the owner counts.
  ecs.watch<Designated, Edible, LeisureItem, Pawn, Vitality, Hostile, Sleepable, Zone, UnderConstruction, Buildable,
            BeingPlanted, Plantable, Workshop, EntityType, Owner, Harvestable, Growable, Haulable, Choppable,
            FactionMember>(this);
  ecs.each<Owner>([&](Entity e, const Owner&) { owner_counts_.update(ecs, e); });
}

// Reads the store alone and none of the index's own state, so comparing its answer with a record's
// classes shows what changed. One entity may carry several bits: a stockpile zone gets Zone (bit
// 14) and Stockpile (bit 6), 16384 + 64 = 16448.
std::uint32_t CandidateIndex::classes_of(const Ecs& ecs, Entity e) {
  std::uint32_t classes = 0;
  if (const Designated* designated = ecs.get<Designated>(e)) {
    classes |= bit(CandidateClass::Designated) | bit(designated_class(designated->kind));
  }
  if (ecs.has<Edible>(e)) classes |= bit(CandidateClass::Edible);
  if (ecs.has<LeisureItem>(e)) classes |= bit(CandidateClass::LeisureItem);
  if (ecs.has<Pawn>(e) && ecs.has<Vitality>(e)) {
    classes |= bit(CandidateClass::AttackablePawn);
    if (ecs.has<Hostile>(e)) classes |= bit(CandidateClass::HostilePawn);
  }
  if (ecs.has<Sleepable>(e)) classes |= bit(CandidateClass::Sleepable);
  if (const Zone* zone = ecs.get<Zone>(e)) {
    classes |= bit(CandidateClass::Zone);
    if (zone->zone_type == ZoneType::Stockpile) classes |= bit(CandidateClass::Stockpile);
  }
  if (ecs.has<UnderConstruction>(e) && ecs.has<Buildable>(e)) classes |= bit(CandidateClass::Blueprint);
  if (ecs.has<BeingPlanted>(e) && ecs.has<Plantable>(e)) classes |= bit(CandidateClass::PlantingSite);
  if (ecs.has<Workshop>(e)) classes |= bit(CandidateClass::Workshop);
  const bool growable = ecs.has<Growable>(e);
  if (growable && ecs.has<Harvestable>(e)) classes |= bit(CandidateClass::HarvestablePlant);
  if (ecs.has<EntityType>(e) && ecs.has<Haulable>(e)) classes |= bit(CandidateClass::HaulableItem);
  if (ecs.has<Choppable>(e)) classes |= bit(CandidateClass::ChoppableTree);
  // A plant being planted counts for the plot before it has Growable, so this test stands apart
  // from the harvestable one, which needs both of its components.
  if (growable || ecs.has<BeingPlanted>(e)) classes |= bit(CandidateClass::PlotPlant);
  if (ecs.has<FactionMember>(e)) classes |= bit(CandidateClass::FactionMember);
  return classes;
}

// Numbers are dense and given in order of first sight: the first three types get 0, 1 and 2. That
// lets type_counts_ be a plain array indexed by the number.
std::uint32_t CandidateIndex::type_of(const Ecs& ecs, Entity entity) {
  const EntityType* type = ecs.get<EntityType>(entity);
  if (type == nullptr) return kNoType;
  const std::string_view name = type->as_str();
  if (const auto it = type_numbers_.find(name); it != type_numbers_.end()) return it->second;
  const auto number = static_cast<std::uint32_t>(type_counts_.size());
  type_numbers_.emplace(std::string(name), number);
  // Must grow together with type_numbers_, since the next number is taken from this array's size.
  type_counts_.push_back(0);
  return number;
}

// Gives the slot's record for writing, growing the table when needed. The reference holds only
// until the table grows again. A generation mismatch blanks the record without touching any list,
// so the earlier entity must already be out of them.
CandidateIndex::Tracked& CandidateIndex::tracked(Entity entity) {
  if (entity.index >= slots_.size()) slots_.resize(entity.index + 1);
  Tracked& t = slots_[entity.index];
  if (t.generation != entity.generation) {
    // A slot taken over by a new entity: whatever the old one left is gone (its despawn said so).
    t = Tracked{entity.generation, 0, kNotFiled, kNoType, 0, 0};
  }
  return t;
}

// The reading counterpart of tracked: it neither grows the table nor resets a record, and an
// entity of another generation is answered with null.
const CandidateIndex::Tracked* CandidateIndex::find_tracked(Entity entity) const {
  if (entity.index >= slots_.size()) return nullptr;
  const Tracked& t = slots_[entity.index];
  return t.generation == entity.generation ? &t : nullptr;
}

std::optional<std::uint32_t> CandidateIndex::find_area(std::string_view area) const {
  // last_area_ starts at the largest value, so the size test fails until a first lookup has
  // succeeded. A hit costs one string comparison and no hashing.
  if (last_area_ < areas_.size() && areas_[last_area_].name == area) return last_area_;
  const auto it = area_slots_.find(area);
  if (it == area_slots_.end()) return std::nullopt;
  last_area_ = it->second;
  return it->second;
}

// Skips the last_area_ shortcut on purpose: writing that member from several threads at once would
// be a data race.
std::optional<std::uint32_t> CandidateIndex::area_number(std::string_view area) const {
  const auto it = area_slots_.find(area);
  if (it == area_slots_.end()) return std::nullopt;
  return it->second;
}

// Slots are handed out by appending and no area is ever removed, so a number stored in a record
// stays valid. The append may move the AreaLists, so references into areas_ must not be held
// across this call.
std::uint32_t CandidateIndex::area_slot(std::string_view area) {
  if (const std::optional<std::uint32_t> slot = find_area(area)) return *slot;
  const auto slot = static_cast<std::uint32_t>(areas_.size());
  areas_.push_back(AreaLists{std::string(area), {}, 0, {}, {}, std::nullopt, false});
  area_slots_.emplace(std::string(area), slot);
  return slot;
}

namespace {

// Where the list of the type stands or would stand among an area's lists (kept by ascending type).
template <class Lists>
auto type_list_at(Lists& lists, std::uint32_t type) {
  return std::lower_bound(lists.begin(), lists.end(), type,
                          [](const auto& list, std::uint32_t t) { return list.type < t; });
}

// Doesn't look for a duplicate: the caller must know that the entity isn't in the list yet.
void insert_in_store_order(std::vector<Entity>& members, Entity entity) {
  members.insert(std::lower_bound(members.begin(), members.end(), entity, store_order), entity);
}

// Answers whether the entity was in the list.
bool erase_in_store_order(std::vector<Entity>& members, Entity entity) {
  const auto it = std::lower_bound(members.begin(), members.end(), entity, store_order);
  if (it == members.end() || *it != entity) return false;
  members.erase(it);
  return true;
}

}  // namespace

// The returned reference leads into by_type, which shifts when a list for another type is
// inserted, so use it at once.
std::vector<Entity>& CandidateIndex::type_list(AreaLists& lists, std::uint32_t type) {
  auto it = type_list_at(lists.by_type, type);
  if (it == lists.by_type.end() || it->type != type) it = lists.by_type.insert(it, TypeList{type, {}});
  return it->members;
}

// The classes passed must be ones the entity isn't yet filed under here; a repeated one would put
// it in the list twice and count it twice.
void CandidateIndex::add_to_lists(Entity entity, std::uint32_t area, std::uint32_t classes, std::uint32_t type,
                                  std::int32_t x, std::int32_t y) {
  AreaLists& lists = areas_[area];
  // Bits are only ever added, so areas_with can find an area without looking through its lists.
  lists.ever_held |= classes;
  for (std::size_t c = 0; c < kCandidateClassCount; ++c) {
    if ((classes >> c & 1u) == 0) continue;
    insert_in_store_order(lists.members[c], entity);
    ++filed_counts_[c];
  }
  for (std::size_t b = 0; b < kLocatedClasses.size(); ++b) {
    if ((classes & bit(kLocatedClasses[b])) != 0) lists.blocks[b].add(entity, x, y);
  }
  if (type == kNoType) return;
  insert_in_store_order(type_list(lists, type), entity);
  ++type_counts_[type];
}

// The mirror of add_to_lists. The cell must be the one the entity was filed on, because the blocks
// are addressed by it.
void CandidateIndex::remove_from_lists(Entity entity, std::uint32_t area, std::uint32_t classes, std::uint32_t type,
                                       std::int32_t x, std::int32_t y) {
  AreaLists& lists = areas_[area];
  for (std::size_t b = 0; b < kLocatedClasses.size(); ++b) {
    if ((classes & bit(kLocatedClasses[b])) != 0) lists.blocks[b].remove(entity, x, y);
  }
  for (std::size_t c = 0; c < kCandidateClassCount; ++c) {
    if ((classes >> c & 1u) == 0) continue;
    // The total falls only when an entity was really erased, which keeps it equal to the summed
    // list lengths.
    if (erase_in_store_order(lists.members[c], entity)) --filed_counts_[c];
  }
  if (type == kNoType) return;
  const auto it = type_list_at(lists.by_type, type);
  if (it != lists.by_type.end() && it->type == type && erase_in_store_order(it->members, entity)) --type_counts_[type];
}

// Moves an entity between areas in a fixed order: out of the old lists with the old record, then a
// fresh record from the store, then into the new lists.
void CandidateIndex::filed(const Ecs& ecs, Entity entity, std::string_view area, std::int32_t x, std::int32_t y) {
  Tracked& t = tracked(entity);
  const std::uint32_t slot = area_slot(area);
  // Already filed here, so at most the cell differs, and the class lists need no work.
  if (t.area == slot) {
    moved(entity, x, y);
    return;
  }
  if (t.area != kNotFiled) remove_from_lists(entity, t.area, t.classes, t.type, t.x, t.y);
  // The store may have changed before the index heard of the entity (a bundle spawned without a
  // watched component); take its classes and type as they are now.
  t.classes = classes_of(ecs, entity);
  t.type = type_of(ecs, entity);
  t.area = slot;
  t.x = x;
  t.y = y;
  add_to_lists(entity, slot, t.classes, t.type, x, y);
  // The bit must follow each change of area or classes, since moved trusts it to turn away
  // entities without a located class.
  located_.set(entity, (t.classes & kLocatedBits) != 0);
  note_leisure_quality(ecs, entity, slot);
}

void CandidateIndex::note_leisure_quality(const Ecs& ecs, Entity entity, std::uint32_t area) {
  const LeisureItem* item = ecs.get<LeisureItem>(entity);
  if (item == nullptr) return;
  AreaLists& lists = areas_[area];
  // A NaN or infinite quality can't serve as a bound. The flag is never lowered, so from then on
  // the area, and the whole index, answer that there is none.
  if (!std::isfinite(item->quality)) {
    lists.leisure_unbounded = true;
    leisure_unbounded_anywhere_ = true;
    return;
  }
  // The bound only rises: after items of 0.4 and 0.9 it is 0.9, and it stays so when the better
  // item is taken away.
  if (!lists.leisure_quality || item->quality > *lists.leisure_quality) lists.leisure_quality = item->quality;
  if (!leisure_quality_anywhere_ || item->quality > *leisure_quality_anywhere_) {
    leisure_quality_anywhere_ = item->quality;
  }
}

std::optional<double> CandidateIndex::leisure_quality_bound_anywhere() const {
  if (leisure_unbounded_anywhere_) return std::nullopt;
  return leisure_quality_anywhere_;
}

std::optional<double> CandidateIndex::leisure_quality_bound(std::string_view area) const {
  const std::optional<std::uint32_t> slot = find_area(area);
  if (!slot || areas_[*slot].leisure_unbounded) return std::nullopt;
  return areas_[*slot].leisure_quality;
}

void CandidateIndex::moved(Entity entity, std::int32_t x, std::int32_t y) {
  // Only a member of a located class needs its cell: pawns step about all the time and are none.
  if (!filed_located(entity) || entity.index >= slots_.size()) return;
  Tracked& t = slots_[entity.index];
  // The bit is only a quick filter; the record decides, by generation, area and classes.
  if (t.generation != entity.generation || t.area == kNotFiled || (t.classes & kLocatedBits) == 0) return;
  if (t.x == x && t.y == y) return;
  AreaLists& lists = areas_[t.area];
  for (std::size_t b = 0; b < kLocatedClasses.size(); ++b) {
    if ((t.classes & bit(kLocatedClasses[b])) == 0) continue;
    lists.blocks[b].remove(entity, t.x, t.y);
    lists.blocks[b].add(entity, x, y);
  }
  t.x = x;
  t.y = y;
}

void CandidateIndex::unfiled(Entity entity, std::string_view area) {
  if (entity.index >= slots_.size()) return;
  Tracked& t = slots_[entity.index];
  // The name is compared so that a late report about a former area can't take the entity out of
  // the one it is in now.
  if (t.generation != entity.generation || t.area == kNotFiled || areas_[t.area].name != area) return;
  remove_from_lists(entity, t.area, t.classes, t.type, t.x, t.y);
  located_.set(entity, false);
  // Classes and type stay in the record, so is_member goes on answering for an entity that is
  // filed nowhere.
  t.area = kNotFiled;
}

void CandidateIndex::on_watched_change(const Ecs& ecs, Entity e) {
  // Comes before the early return below, because a change of Owner alters neither classes nor type
  // and would otherwise never reach the counts.
  owner_counts_.update(ecs, e);
  Tracked& t = tracked(e);
  // A leisure item's quality may have changed while its classes did not.
  if (t.area != kNotFiled) note_leisure_quality(ecs, e, t.area);
  const std::uint32_t classes = classes_of(ecs, e);
  const std::uint32_t type = type_of(ecs, e);
  if (classes == t.classes && type == t.type) return;
  if (t.area != kNotFiled) {
    // The cell is kept only while the entity is in a located class: one that joins one now is
    // filed in its blocks where it stands.
    if ((t.classes & kLocatedBits) == 0 && (classes & kLocatedBits) != 0) {
      if (const Position* at = ecs.get<Position>(e)) {
        t.x = at->x;
        t.y = at->y;
      }
    }
    // Only the lists that change are touched: the classes gained or lost, the type when it changed.
    const bool new_type = type != t.type;
    // With old classes 0110 and new 0011, this takes the entity out of 0100 and the next call
    // files it under 0001; the shared 0010 is left alone. An unchanged type is passed as kNoType
    // so that its list isn't touched either.
    remove_from_lists(e, t.area, t.classes & ~classes, new_type ? t.type : kNoType, t.x, t.y);
    add_to_lists(e, t.area, classes & ~t.classes, new_type ? type : kNoType, t.x, t.y);
  }
  t.classes = classes;
  t.type = type;
  located_.set(e, t.area != kNotFiled && (classes & kLocatedBits) != 0);
}

void CandidateIndex::on_despawn(Entity e) {
  owner_counts_.forget(e);
  if (e.index >= slots_.size()) return;
  Tracked& t = slots_[e.index];
  if (t.generation != e.generation) return;
  if (t.area != kNotFiled) remove_from_lists(e, t.area, t.classes, t.type, t.x, t.y);
  located_.set(e, false);
  // The raised generation makes the record stop matching the dead entity, so is_member answers
  // false for it from here on.
  t = Tracked{e.generation + 1, 0, kNotFiled, kNoType, 0, 0};
}

std::span<const Entity> CandidateIndex::in_area(CandidateClass cls, std::string_view area) const {
  const std::optional<std::uint32_t> slot = find_area(area);
  if (!slot) return {};
  return areas_[*slot].members[static_cast<std::size_t>(cls)];
}

const CellBlocks* CandidateIndex::blocks(CandidateClass cls, std::string_view area) const {
  const auto located = std::find(kLocatedClasses.begin(), kLocatedClasses.end(), cls);
  if (located == kLocatedClasses.end()) return nullptr;
  const std::optional<std::uint32_t> slot = find_area(area);
  if (!slot) return nullptr;
  // blocks is laid out in the order of kLocatedClasses, so the position found there is the index.
  // The pointer leads into areas_ and may dangle once a new area is added.
  return &areas_[*slot].blocks[static_cast<std::size_t>(located - kLocatedClasses.begin())];
}

std::span<const Entity> CandidateIndex::of_type_in_area(std::string_view type, std::string_view area) const {
  const auto number = type_numbers_.find(type);
  if (number == type_numbers_.end()) return {};
  const std::optional<std::uint32_t> slot = find_area(area);
  if (!slot) return {};
  const std::vector<TypeList>& lists = areas_[*slot].by_type;
  const auto it = type_list_at(lists, number->second);
  // lower_bound gives the place where the type would stand, so the type found there still has to
  // be compared.
  if (it == lists.end() || it->type != number->second) return {};
  return it->members;
}

std::size_t CandidateIndex::filed_count_of_type(std::string_view type) const {
  const auto number = type_numbers_.find(type);
  return number == type_numbers_.end() ? 0 : type_counts_[number->second];
}

bool CandidateIndex::is_member(Entity entity, CandidateClass cls) const {
  const Tracked* t = find_tracked(entity);
  return t != nullptr && (t->classes & bit(cls)) != 0;
}

// Areas come in the order they were first filed. The views lead into the names in areas_, so they
// must not outlive the next new area.
std::vector<std::string_view> CandidateIndex::areas_with(CandidateClass cls) const {
  std::vector<std::string_view> out;
  for (const AreaLists& lists : areas_) {
    if ((lists.ever_held & bit(cls)) != 0) out.emplace_back(lists.name);
  }
  return out;
}

}  // namespace ormela::world
