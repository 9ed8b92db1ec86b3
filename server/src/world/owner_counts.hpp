#pragma once

// Per owner, how many zones and open sites (`UnderConstruction`, `BeingPlanted`) it holds, and which
// of its zones are stockpiles, kept as the store changes so that asking costs a lookup (or the
// owner's own stockpiles) whatever the world holds. An entity counts under the id of its `Owner`; a
// site that holds both markers counts once for each.
//
// The counts follow the store's reports only (see CandidateIndex, the store's observer, which
// passes them on): every insert or removal of `Owner`, `Zone`, `UnderConstruction` or
// `BeingPlanted`, every spawn holding one of them, and every despawn. A world load starts new
// counts, which the index fills from the loaded store as it attaches to it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/ecs.hpp"
#include "world/slot_table.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {

class OwnerCounts {
 public:
  // The entity's components may have changed: its share of the counts is taken again.
  void update(const Ecs& ecs, Entity e);
  // The entity leaves the store: its share is given back.
  void forget(Entity e);

  std::size_t zones(std::string_view owner) const;
  std::size_t open_sites(std::string_view owner) const;
  // The owner's Stockpile zones, in no particular order. Valid until the next update or forget.
  std::span<const Entity> stockpiles(std::string_view owner) const;

 private:
  static constexpr std::uint32_t kNoOwner = UINT32_MAX;

  // What one slot's entity adds to its owner's counts.
  struct Share {
    std::uint32_t generation = 0;
    std::uint32_t owner = kNoOwner;  // index into tallies_
    std::uint32_t zones = 0;
    std::uint32_t sites = 0;
    bool stockpile = false;
  };
  struct Tally {
    std::size_t zones = 0;
    std::size_t sites = 0;
    std::vector<Entity> stockpiles;
  };

  std::uint32_t owner_number(std::string_view owner);
  const Tally* find_tally(std::string_view owner) const;
  void give_back(Entity e, const Share& share);

  SlotTable<Share> slots_;  // by entity slot
  std::vector<Tally> tallies_;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> owner_numbers_;
};

}  // namespace ormela::world
