#pragma once

// The records of a world snapshot: plain values that own their strings and lists and refer to
// other entities only by their string ids. Saving fills them from the world before any text is
// written; loading reads the whole text into them before the world changes. Fields are in
// declaration order, which is the key order of their JSON objects.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "components.hpp"
#include "world/job_model.hpp"
#include "world/record_fields.hpp"
#include "world/persistence/boxed_optional.hpp"

namespace ormela::world::persistence {

inline constexpr std::uint32_t kSnapshotVersion = 1;

// ---- Maps and portal edges ------------------------------------------------------------------------

// One area map: grid[y][x] is the tile of cell (x, y). The grid is kept as read, whatever its
// shape; the load checks it against width and height.
struct SavedMap {
  std::string id;
  std::vector<std::vector<TileKind>> grid;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string display_name;
  std::optional<std::string> owner_id;
  friend bool operator==(const SavedMap&, const SavedMap&) = default;
};

// An undirected link between cell pos_a of area_a and cell pos_b of area_b.
struct SavedPortalEdge {
  std::string area_a;
  I32Pair pos_a;
  std::string area_b;
  I32Pair pos_b;
  friend bool operator==(const SavedPortalEdge&, const SavedPortalEdge&) = default;
};

// ---- Jobs and tasks -------------------------------------------------------------------------------

// The saved form of each alternative of a live variant.
template <class Variant>
struct SavedVariantOf;
template <class... Ts>
struct SavedVariantOf<std::variant<Ts...>> {
  using type = std::variant<world::SavedForm<Ts>...>;
};

// What a job works on, with entity ids where the live job holds entity handles.
using SavedJobData = typename SavedVariantOf<world::JobData>::type;

// A pawn's job: kind, the step it has reached, what it works on, and the ids it must not pick
// as targets again.
struct SavedJob {
  world::JobType kind = world::JobType::Wander;
  std::uint32_t state = 0;
  SavedJobData data;
  std::vector<std::string> exclude;
  friend bool operator==(const SavedJob&, const SavedJob&) = default;
};

// A running task, with the id of the entity it works on in `target`.
using SavedTask = typename SavedVariantOf<world::Task>::type;

// A running task and the ticks it has run so far.
struct SavedActiveTask {
  SavedTask task;
  std::uint32_t ticks = 0;
  friend bool operator==(const SavedActiveTask&, const SavedActiveTask&) = default;
};

// ---- Entities -------------------------------------------------------------------------------------

// One saved entity: its id and one optional field per saved component or marker, set exactly
// when the entity has it. Fields larger than a few words are kept boxed, so that the record of an
// entity with few components stays small. The markers Blocking, Hostile and Haulable are saved as true (a read
// false gives no marker); Sleeping is saved as its presence.
struct SavedEntity {
  std::string id;
  BoxedOptional<Position> position;
  std::optional<Render> render;
  BoxedOptional<Name> name;
  std::optional<Tile> tile;
  BoxedOptional<Pawn> pawn;
  std::optional<bool> blocking;
  std::optional<MovementCost> movement_cost;
  BoxedOptional<Owner> owner;
  BoxedOptional<Teleporter> teleporter;
  std::optional<Hunger> hunger;
  std::optional<Tiredness> tiredness;
  std::optional<Mood> mood;
  std::optional<Edible> edible;
  std::optional<Perishable> perishable;
  std::optional<LeisureItem> leisure_item;
  std::optional<Sleepable> sleepable;
  std::optional<Sleeping> sleeping;
  BoxedOptional<Inventory> inventory;
  std::optional<ItemStack> item_stack;
  BoxedOptional<EntityType> entity_type;
  std::optional<Harvestable> harvestable;
  std::optional<Choppable> choppable;
  std::optional<Mineable> mineable;
  BoxedOptional<Designated> designated;
  std::optional<Zone> zone;
  std::optional<Size> size;
  BoxedOptional<Buildable> buildable;
  BoxedOptional<UnderConstruction> under_construction;
  BoxedOptional<Plantable> plantable;
  BoxedOptional<BeingPlanted> being_planted;
  BoxedOptional<InteriorLayout> interior_layout;
  BoxedOptional<Workshop> workshop;
  BoxedOptional<Growable> growable;
  BoxedOptional<GrowthSprites> growth_sprites;
  BoxedOptional<WorkPreferences> work_preferences;
  BoxedOptional<Skills> skills;
  BoxedOptional<MovePath> move_path;
  BoxedOptional<WorkshopState> workshop_state;
  BoxedOptional<SuspendedWorkOrder> suspended_work_order;
  std::optional<Vitality> vitality;
  std::optional<CombatDisposition> combat_disposition;
  std::optional<bool> hostile;
  std::optional<PortalLink> portal_link;
  BoxedOptional<PendingPortalOffers> pending_portal_offers;
  std::optional<Eyes> eyes;
  BoxedOptional<Reserved> reserved;
  std::optional<bool> haulable;
  BoxedOptional<SavedJob> job;
  BoxedOptional<SavedActiveTask> active_task;
  std::optional<std::uint32_t> eat_need_cooldown;  // ticks the Eat offer stays withheld
  BoxedOptional<Faction> faction;
  BoxedOptional<FactionGoals> faction_goals;
  BoxedOptional<FactionWorkOrders> faction_work_orders;
  BoxedOptional<PlannerState> planner_state;
  BoxedOptional<std::string> faction_member;  // id of the faction's entity
  friend bool operator==(const SavedEntity&, const SavedEntity&) = default;
};

// ---- The document ---------------------------------------------------------------------------------

struct WorldSnapshot {
  std::uint32_t version = kSnapshotVersion;
  std::uint64_t current_tick = 0;
  std::vector<SavedMap> maps;
  std::vector<SavedPortalEdge> portals;
  std::vector<SavedEntity> entities;
  friend bool operator==(const WorldSnapshot&, const WorldSnapshot&) = default;
};

}  // namespace ormela::world::persistence
