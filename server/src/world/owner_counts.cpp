/*
 * Each entity slot remembers the share it last added to an owner's tally. An update takes that
 * share back, reads the entity's components afresh and adds the new share; a forget only takes it
 * back. The queries then read the tally without visiting any entity.
 */
#include "world/owner_counts.hpp"

#include <algorithm>

#include "components.hpp"

namespace ormela::world {

// Numbers are handed out in order and index tallies_, so the map entry and the new tally must be
// added together.
std::uint32_t OwnerCounts::owner_number(std::string_view owner) {
  if (const auto it = owner_numbers_.find(owner); it != owner_numbers_.end()) return it->second;
  const auto number = static_cast<std::uint32_t>(tallies_.size());
  owner_numbers_.emplace(std::string(owner), number);
  tallies_.push_back(Tally{});
  return number;
}

// Asking about an unknown owner gives null and creates no tally.
const OwnerCounts::Tally* OwnerCounts::find_tally(std::string_view owner) const {
  const auto it = owner_numbers_.find(owner);
  return it == owner_numbers_.end() ? nullptr : &tallies_[it->second];
}

// Leaves the share itself as it was: the caller must reset it, or a second call would subtract it
// twice.
void OwnerCounts::give_back(Entity e, const Share& share) {
  if (share.owner == kNoOwner) return;
  Tally& tally = tallies_[share.owner];
  tally.zones -= share.zones;
  tally.sites -= share.sites;
  if (!share.stockpile) return;
  // An owner holds at most a bounded number of zones, so finding its entry is short.
  const auto it = std::find(tally.stockpiles.begin(), tally.stockpiles.end(), e);
  if (it == tally.stockpiles.end()) return;
  *it = tally.stockpiles.back();
  // The last entry has filled the gap: [A, B, C] without A becomes [C, B].
  tally.stockpiles.pop_back();
}

void OwnerCounts::update(const Ecs& ecs, Entity e) {
  const Zone* zone = ecs.get<Zone>(e);
  const std::uint32_t zones = zone != nullptr ? 1 : 0;
  const std::uint32_t sites = (ecs.has<UnderConstruction>(e) ? 1 : 0) + (ecs.has<BeingPlanted>(e) ? 1 : 0);
  const bool known = e.index < slots_.size() && slots_[e.index].generation == e.generation &&
                     slots_[e.index].owner != kNoOwner;
  // Most reports are of entities that are neither zone nor site and never were (an item's owner).
  if (zones == 0 && sites == 0 && !known) return;

  if (e.index >= slots_.size()) slots_.resize(e.index + 1);
  Share& share = slots_[e.index];
  // A share of another generation is dropped without being given back, so forget must have run for
  // the slot's former entity.
  if (share.generation != e.generation) share = Share{e.generation, kNoOwner, 0, 0, false};
  give_back(e, share);
  share.owner = kNoOwner;
  share.zones = 0;
  share.sites = 0;
  share.stockpile = false;

  const Owner* owner = ecs.get<Owner>(e);
  if (owner == nullptr || (zones == 0 && sites == 0)) return;
  share.owner = owner_number(owner->id);
  share.zones = zones;
  share.sites = sites;
  share.stockpile = zone != nullptr && zone->zone_type == ZoneType::Stockpile;
  // Looked up only after owner_number, which may grow tallies_ and move its elements.
  Tally& tally = tallies_[share.owner];
  tally.zones += zones;
  tally.sites += sites;
  if (share.stockpile) tally.stockpiles.push_back(e);
}

void OwnerCounts::forget(Entity e) {
  if (e.index >= slots_.size()) return;
  Share& share = slots_[e.index];
  if (share.generation != e.generation) return;
  give_back(e, share);
  // Forgetting generation 4 leaves 5 here, so a repeated forget returns early.
  share = Share{e.generation + 1, kNoOwner, 0, 0, false};
}

std::size_t OwnerCounts::zones(std::string_view owner) const {
  const Tally* tally = find_tally(owner);
  return tally == nullptr ? 0 : tally->zones;
}

std::size_t OwnerCounts::open_sites(std::string_view owner) const {
  const Tally* tally = find_tally(owner);
  return tally == nullptr ? 0 : tally->sites;
}

std::span<const Entity> OwnerCounts::stockpiles(std::string_view owner) const {
  const Tally* tally = find_tally(owner);
  if (tally == nullptr) return {};
  return tally->stockpiles;
}

}  // namespace ormela::world
