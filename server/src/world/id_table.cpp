/*
 * Keeps two directions in step: the text in an entity's slot, and the index entry under that
 * text's hash. Assigning first withdraws the entity's former id and the id's former owner, then
 * writes the text, files the hash and counts the entry.
 */
#include "world/id_table.hpp"

#include <algorithm>

namespace ormela::world {

std::optional<Entity> IdTable::assign(Entity entity, std::string_view id) {
  // A long id is held in memory that dropping its older holder frees: keep a copy of the text.
  std::string long_text;
  if (id.size() > kSlotIdChars) id = long_text = std::string(id);
  if (const std::optional<std::string_view> held = find(entity)) {
    if (*held == id) return std::nullopt;
    // The held view may point into long_ids_, so it is hashed before clear_text frees that string.
    index_.erase(IdIndex::hash(*held), entity);
    clear_text(entity);
    --count_;
  }
  const std::uint64_t hash = IdIndex::hash(id);
  const std::optional<Entity> earlier = owner(id, hash);
  if (earlier) {
    index_.erase(hash, *earlier);
    clear_text(*earlier);
    --count_;
  }
  set_text(entity, id);
  index_.insert(hash, entity);
  ++count_;
  return earlier;
}

void IdTable::erase(Entity entity) {
  const std::optional<std::string_view> held = find(entity);
  if (!held) return;
  index_.erase(IdIndex::hash(*held), entity);
  clear_text(entity);
  --count_;
}

void IdTable::clear() {
  slots_.clear();
  long_ids_.clear();
  index_.clear();
  count_ = 0;
}

std::optional<Entity> IdTable::owner(std::string_view id, std::uint64_t hash) const {
  // Ids sharing a hash are told apart here by text; a candidate without an id compares unequal.
  return index_.find(hash, [&](Entity candidate) { return find(candidate) == id; });
}

std::string_view IdTable::long_id(std::uint32_t slot) const { return long_ids_.at(slot); }

void IdTable::set_text(Entity entity, std::string_view id) {
  if (entity.index >= slots_.size()) slots_.resize(static_cast<std::size_t>(entity.index) + 1);
  Slot& slot = slots_[entity.index];
  if (slot.length == kLongId) long_ids_.erase(entity.index);
  slot.generation = entity.generation;
  // 42 characters still fit in place; 43 go to long_ids_, with kLongId as the length.
  if (id.size() > kSlotIdChars) {
    slot.length = kLongId;
    long_ids_.insert_or_assign(entity.index, std::string(id));
    return;
  }
  slot.length = static_cast<std::uint8_t>(id.size());
  std::copy(id.begin(), id.end(), slot.text.begin());
}

void IdTable::clear_text(Entity entity) {
  Slot& slot = slots_[entity.index];
  if (slot.length == kLongId) long_ids_.erase(entity.index);
  // The length alone marks the slot empty; the old characters stay.
  slot.length = kNoId;
}

bool operator==(const IdTable& a, const IdTable& b) {
  if (a.size() != b.size()) return false;
  bool same = true;
  // With equal sizes, finding each of a's pairs in b leaves b no extra ones.
  a.each([&](Entity entity, std::string_view id) { same = same && b.find(entity) == id; });
  return same;
}

}  // namespace ormela::world
