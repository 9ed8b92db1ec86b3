#pragma once

// The entities that the pawns' target searches look for, filed per area and per class: designated
// targets (all of them, and those of each kind), food, leisure items, pawns that can be attacked,
// beds, zones (all of them, and the stockpiles), blueprints, planting sites, workshops and what the
// zone systems may pick (plants to harvest, items to haul, trees to chop, a plot's plants), and the
// members of factions; and filed per area and per entity type, for the searches of an item by its
// type (a site's materials). A search over one class or type of the areas a pawn can reach then
// costs what those areas hold of it, whatever the rest of the world holds.
//
// The index follows two doors and nothing else: the entity store reports every change of the
// components that decide the classes and of `EntityType` (it is the store's observer), and the world
// reports when an entity is filed under an area or taken out of one (its position door). Each list
// is kept in store order (ascending slot), the order in which a walk of the store meets the
// entities.
//
// As the store's one observer, it also keeps the per-owner counts of zones and open sites
// (OwnerCounts), which follow the same reports.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components.hpp"
#include "world/cell_blocks.hpp"
#include "world/ecs.hpp"
#include "world/owner_counts.hpp"
#include "world/slot_bits.hpp"
#include "world/slot_table.hpp"
#include "world/string_hash.hpp"

namespace ormela::world {

enum class CandidateClass : std::uint8_t {
  Designated,      // has `Designated` (any kind, any owner)
  Edible,          // has `Edible`
  LeisureItem,     // has `LeisureItem`
  AttackablePawn,  // has `Pawn` and `Vitality`
  HostilePawn,     // has `Pawn`, `Vitality` and `Hostile`
  Sleepable,       // has `Sleepable`
  Stockpile,       // has a `Zone` of type Stockpile
  Blueprint,       // has `UnderConstruction` and `Buildable`
  PlantingSite,    // has `BeingPlanted` and `Plantable`
  Workshop,        // has `Workshop`
  // has `Designated` of the kind (any owner): an idle pawn asks for each kind of designated work
  // on its own, and walks only the targets of that kind
  DesignatedHarvest,
  DesignatedHaul,
  DesignatedChop,
  DesignatedMine,
  Zone,  // has a `Zone` (any type)
  // What the zone systems may pick, by the components that make it so (whether a plant is ripe,
  // a tree grown far enough or an item free is asked of each member when it is read):
  HarvestablePlant,  // has `Harvestable` and `Growable`
  HaulableItem,      // has `EntityType` and `Haulable`
  ChoppableTree,     // has `Choppable`
  PlotPlant,         // has `Growable` or `BeingPlanted` (what a forestry plot holds)
  FactionMember,     // has `FactionMember` (a faction's camp is where its first member stands)
};
inline constexpr std::size_t kCandidateClassCount = 20;

// The classes searched by distance, whose members the index also keeps by blocks of cells (see
// cell_blocks.hpp): food, leisure items and beds.
inline constexpr std::array<CandidateClass, 3> kLocatedClasses = {CandidateClass::Edible, CandidateClass::LeisureItem,
                                                                   CandidateClass::Sleepable};

class CandidateIndex final : public ComponentObserver {
 public:
  // Makes `ecs` report the components the classes depend on to this index, and counts the owners
  // of what it already holds (a loaded world's store); the lists fill as its entities are filed.
  void attach(Ecs& ecs);

  // The entity is now filed under `area`, on the cell (x, y) (it was filed nowhere, or under
  // another area).
  void filed(const Ecs& ecs, Entity entity, std::string_view area, std::int32_t x, std::int32_t y);
  // The entity is no longer filed under `area`; nothing when it is filed elsewhere or nowhere.
  void unfiled(Entity entity, std::string_view area);
  // The filed entity moved to the cell (x, y) of the area it is filed under.
  void moved(Entity entity, std::int32_t x, std::int32_t y);

  // The members of the class filed under the area, in store order. Valid until the next change.
  std::span<const Entity> in_area(CandidateClass cls, std::string_view area) const;
  // The area's number in this index, for reads that ask about several classes of one area; none
  // when no entity was ever filed under it. Unlike in_area it remembers nothing, so several threads
  // may ask at once while the index does not change.
  std::optional<std::uint32_t> area_number(std::string_view area) const;
  // The members of the class filed under the area of that number, in store order. Valid until the
  // next change.
  std::span<const Entity> in_numbered_area(CandidateClass cls, std::uint32_t area) const {
    return areas_[area].members[static_cast<std::size_t>(cls)];
  }
  // The members of a located class (kLocatedClasses) filed under the area, by blocks of cells;
  // null for another class, or an area where none was ever filed.
  const CellBlocks* blocks(CandidateClass cls, std::string_view area) const;
  // The highest quality a leisure item filed under the area has had: it never goes down, so no
  // leisure item there scores above it. None when none was ever filed there, or when one had a
  // quality that is not a finite number (no bound holds then).
  std::optional<double> leisure_quality_bound(std::string_view area) const;
  // The same over every area: the highest quality any leisure item filed anywhere has had.
  std::optional<double> leisure_quality_bound_anywhere() const;
  // How many members of the class are filed under any area. A search of a class that no area
  // holds (hostile pawns in a peaceful world) is answered from this without asking for an area.
  std::size_t filed_count(CandidateClass cls) const { return filed_counts_[static_cast<std::size_t>(cls)]; }
  // The entities of the type filed under the area, in store order. Valid until the next change.
  std::span<const Entity> of_type_in_area(std::string_view type, std::string_view area) const;
  // How many entities of the type are filed under any area.
  std::size_t filed_count_of_type(std::string_view type) const;
  // Whether the entity belongs to the class now (filed or not).
  bool is_member(Entity entity, CandidateClass cls) const;
  // The areas that have held a member of the class at some time (a list to visit, not a promise
  // that each still holds one).
  std::vector<std::string_view> areas_with(CandidateClass cls) const;

  // Each owner's zones and open sites, as the store holds them now.
  const OwnerCounts& owner_counts() const { return owner_counts_; }

  // The classes of an entity as the store holds it now, one bit per class.
  static std::uint32_t classes_of(const Ecs& ecs, Entity entity);

  void on_watched_change(const Ecs& ecs, Entity e) override;
  void on_despawn(Entity e) override;

 private:
  static constexpr std::uint32_t kNotFiled = UINT32_MAX;
  static constexpr std::uint32_t kNoType = UINT32_MAX;

  // What the index knows of one slot's entity.
  struct Tracked {
    std::uint32_t generation = 0;
    std::uint32_t classes = 0;
    std::uint32_t area = kNotFiled;  // index into areas_
    std::uint32_t type = kNoType;    // index into type_counts_
    std::int32_t x = 0;              // the cell it is filed on, kept while in a located class
    std::int32_t y = 0;
  };
  // The entities of one type filed under an area.
  struct TypeList {
    std::uint32_t type = kNoType;
    std::vector<Entity> members;  // store order
  };
  struct AreaLists {
    std::string name;
    std::array<std::vector<Entity>, kCandidateClassCount> members;  // store order
    std::uint32_t ever_held = 0;                                       // one bit per class
    std::vector<TypeList> by_type;  // ascending type; a list stays when it empties
    std::array<CellBlocks, kLocatedClasses.size()> blocks;  // in the order of kLocatedClasses
    std::optional<double> leisure_quality;                  // see leisure_quality_bound
    bool leisure_unbounded = false;
  };

  Tracked& tracked(Entity entity);
  const Tracked* find_tracked(Entity entity) const;
  // The area's slot; none when no entity was ever filed under it.
  std::optional<std::uint32_t> find_area(std::string_view area) const;
  std::uint32_t area_slot(std::string_view area);
  // The entity's type as this index numbers it (numbered on first sight); kNoType without one.
  std::uint32_t type_of(const Ecs& ecs, Entity entity);
  // The area's list of the type, made empty when it had none.
  std::vector<Entity>& type_list(AreaLists& lists, std::uint32_t type);
  // Files the entity, on the cell (x, y), in the area's lists of the classes and, unless kNoType,
  // of the type.
  void add_to_lists(Entity entity, std::uint32_t area, std::uint32_t classes, std::uint32_t type, std::int32_t x,
                    std::int32_t y);
  // Raises the area's leisure quality bound to the entity's quality, when it is a leisure item.
  void note_leisure_quality(const Ecs& ecs, Entity entity, std::uint32_t area);
  // Takes the entity, filed on the cell (x, y), out of the area's lists of the classes and, unless
  // kNoType, of the type.
  void remove_from_lists(Entity entity, std::uint32_t area, std::uint32_t classes, std::uint32_t type,
                         std::int32_t x, std::int32_t y);

  // Whether the slot's entity is filed as a member of a located class: asked at every step of every
  // pawn (see moved), and a bit is all it reads for the many that are none.
  bool filed_located(Entity entity) const { return located_.test(entity); }

  SlotTable<Tracked> slots_;  // by entity slot
  SlotBits located_;  // see filed_located
  std::vector<AreaLists> areas_;
  // The highest of the areas' leisure bounds, and whether any area has none (see
  // leisure_quality_bound_anywhere); kept by note_leisure_quality with them.
  std::optional<double> leisure_quality_anywhere_;
  bool leisure_unbounded_anywhere_ = false;
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> area_slots_;
  // The lists' lengths summed over the areas, per class and per type; kept by add_to_lists and
  // remove_from_lists.
  std::array<std::size_t, kCandidateClassCount> filed_counts_{};
  std::vector<std::size_t> type_counts_;  // by type number
  // The type numbers, one per type ever seen (a world holds a few dozen).
  std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> type_numbers_;
  // The slot find_area answered last. A pawn's searches ask about its own area again and again,
  // and a slot is never taken back, so the next question is often answered by comparing one name.
  // Read and written by one thread at a time, as the rest of the index.
  mutable std::uint32_t last_area_ = kNotFiled;
  OwnerCounts owner_counts_;
};

}  // namespace ormela::world
