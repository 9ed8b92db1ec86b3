#pragma once

// The components of the game world: the records the entity store attaches to entities, the small
// enums they use, and the field table of each record. Every record is a plain value; its table
// lists its fields in declaration order, which is the order of its MessagePack array and of its
// fields in a save.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "entity_type.hpp"
#include "field_table.hpp"
#include "msgpack_writer.hpp"
#include "ordered_map.hpp"
#include "record_msgpack.hpp"
#include "work_kind_name.hpp"

namespace ormela {

// A pair of signed 32-bit values: a cell (x, y) or an offset (dx, dy).
using I32Pair = std::pair<std::int32_t, std::int32_t>;
// A pair of unsigned 32-bit values: a size (width, height) or a sprite cell (x, y).
using U32Pair = std::pair<std::uint32_t, std::uint32_t>;
// One material line: entity type and units.
using MaterialCount = std::pair<EntityType, std::uint32_t>;

// ---- Enums (variant order is the declaration order) ---------------------------------------------

enum class TileKind : std::uint8_t { Water, Grass, Sand, Stone, DirtPath };
enum class CombatDisposition : std::uint8_t { Brave, Timid };
enum class DesignationKind : std::uint8_t { Harvest, Haul, Chop, Mine };
enum class ZoneType : std::uint8_t { Harvest, Haul, Stockpile, Forestry };

// The variant names in declaration order (a variant's value is its index), as they travel on the
// wire and in saves.
inline constexpr std::array<std::string_view, 5> kTileKindNames = {"Water", "Grass", "Sand", "Stone", "DirtPath"};
inline constexpr std::array<std::string_view, 2> kCombatDispositionNames = {"Brave", "Timid"};
inline constexpr std::array<std::string_view, 4> kDesignationKindNames = {"Harvest", "Haul", "Chop", "Mine"};
inline constexpr std::array<std::string_view, 4> kZoneTypeNames = {"Harvest", "Haul", "Stockpile", "Forestry"};

// The variant names, as they travel on the wire and in saves.
std::string_view as_str(TileKind kind);
std::string_view as_str(CombatDisposition disposition);
std::string_view as_str(DesignationKind kind);
std::string_view as_str(ZoneType type);

// The variant whose name equals `text` exactly (case and length included), else nothing.
std::optional<TileKind> tile_kind_from_str(std::string_view text);
std::optional<CombatDisposition> combat_disposition_from_str(std::string_view text);
std::optional<DesignationKind> designation_kind_from_str(std::string_view text);
std::optional<ZoneType> zone_type_from_str(std::string_view text);

// Display and debug form: the variant name, unchanged (no width or fill is applied).
std::ostream& operator<<(std::ostream& out, TileKind kind);
std::ostream& operator<<(std::ostream& out, CombatDisposition disposition);
std::ostream& operator<<(std::ostream& out, DesignationKind kind);
std::ostream& operator<<(std::ostream& out, ZoneType type);

// Only water cannot be walked on.
bool walkable(TileKind kind);

// State of one faction directive; only `Blocked` carries a text (why).
struct WorkOrderStatus {
  enum class Kind : std::uint8_t { Pending, Active, Done, Blocked };
  Kind kind = Kind::Pending;
  std::string reason;  // used only by Blocked

  static WorkOrderStatus pending() { return {Kind::Pending, {}}; }
  static WorkOrderStatus active() { return {Kind::Active, {}}; }
  static WorkOrderStatus done() { return {Kind::Done, {}}; }
  static WorkOrderStatus blocked(std::string why) { return {Kind::Blocked, std::move(why)}; }

  friend bool operator==(const WorkOrderStatus&, const WorkOrderStatus&) = default;
};
std::string_view as_str(WorkOrderStatus::Kind kind);

// ---- Place and appearance ---------------------------------------------------------------------

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Render {
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t layer = 0;
  friend bool operator==(const Render&, const Render&) = default;
};

struct Name {
  std::string full;
  std::string first;
  std::string last;
  friend bool operator==(const Name&, const Name&) = default;
};

struct Tile {
  TileKind kind = TileKind::Water;
  friend bool operator==(const Tile&, const Tile&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct MovementCost {
  std::uint32_t cost = 0;
  friend bool operator==(const MovementCost&, const MovementCost&) = default;
};

// Marker: the entity's cells block movement.
struct Blocking {
  friend bool operator==(const Blocking&, const Blocking&) = default;
};

// ---- Pawns --------------------------------------------------------------------------------------

struct Pawn {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  double energy = 0.0;
  std::string activity;
  friend bool operator==(const Pawn&, const Pawn&) = default;
};

struct Eyes {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  std::uint32_t radius_tiles = 0;
  friend bool operator==(const Eyes&, const Eyes&) = default;
};

struct Hunger {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  double current = 0.0;
  double max = 0.0;
  friend bool operator==(const Hunger&, const Hunger&) = default;
};

struct Tiredness {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  double current = 0.0;
  double max = 0.0;
  friend bool operator==(const Tiredness&, const Tiredness&) = default;
};

struct Vitality {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  double current = 0.0;
  double max = 0.0;
  friend bool operator==(const Vitality&, const Vitality&) = default;
};

struct Mood {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  double current = 0.0;
  friend bool operator==(const Mood&, const Mood&) = default;
};

// Present while the pawn sleeps.
struct Sleeping {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  friend bool operator==(const Sleeping&, const Sleeping&) = default;
};

// Marker: the pawn is hostile.
struct Hostile {
  friend bool operator==(const Hostile&, const Hostile&) = default;
};

// The priority of each default work kind (kDefaultWorkKinds) for a new pawn.
inline constexpr std::uint32_t kDefaultWorkPriority = 3;

// Priority per work kind. The default kinds are held inside the table (every view of a pawn and
// every job choice reads it); a table with more entries keeps them on the heap.
inline constexpr std::size_t kInlineWorkKinds = std::size(kDefaultWorkKinds);
using WorkPriorityTable = OrderedMap<WorkKindName, std::uint32_t, kInlineWorkKinds>;

WorkPriorityTable default_work_preference_map();

struct WorkPreferences {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  // Priority per work kind; a default-made value holds the nine default kinds.
  WorkPriorityTable preferences = default_work_preference_map();

  // The priority stored for `work_kind`, 0 when it is missing.
  std::uint32_t get(std::string_view work_kind) const;
  friend bool operator==(const WorkPreferences&, const WorkPreferences&) = default;
};

// Experience per skill. The game gives experience in the skills of the work kinds that train one
// (every default work kind but "Flee"); that many entries are held inside the table (every view of
// a pawn writes it), any more (a saved world may hold other keys) on the heap.
inline constexpr std::size_t kInlineSkills = kWorkKindSkills;
using SkillTable = OrderedMap<WorkKindName, std::uint32_t, kInlineSkills>;

struct Skills {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  SkillTable xp;

  // The experience stored for `skill`, 0 when it is missing.
  std::uint32_t xp_for(std::string_view skill) const;
  friend bool operator==(const Skills&, const Skills&) = default;
};

struct AreaStep {
  std::string area;
  std::vector<I32Pair> steps;
  friend bool operator==(const AreaStep&, const AreaStep&) = default;
};

// A path over one or more areas, walked leg by leg with a cursor (seg_idx, step_idx).
struct MovePath {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  std::vector<AreaStep> segments;
  std::uint64_t seg_idx = 0;
  std::uint64_t step_idx = 0;

  // One leg (kept even when it has no steps), cursor at its start.
  static MovePath from_single_area(std::string area, std::vector<I32Pair> steps);
  // The given legs in order, legs without steps dropped; cursor at the start.
  static MovePath from_segments(std::vector<AreaStep> segments);

  bool is_done() const;
  // The next cell to walk to with its area; when the current leg is empty, the first step of the
  // first later leg that has steps. Nothing when the path is done or the cursor is past its leg.
  std::optional<std::pair<std::string, I32Pair>> current_step() const;
  // Moves the cursor past the current step (skipping empty legs); does nothing once done.
  void advance();

  friend bool operator==(const MovePath&, const MovePath&) = default;
};

// ---- Ownership and reservation -------------------------------------------------------------------

struct Owner {
  std::string id;
  friend bool operator==(const Owner&, const Owner&) = default;
};

struct Reserved {
  std::string by;
  friend bool operator==(const Reserved&, const Reserved&) = default;
};

// ---- Items and furniture ------------------------------------------------------------------------

struct Inventory {
  static constexpr bool kStoredByRow = true;  // pawns' own: kept side by side in the entity store
  std::vector<std::string> items;
  std::uint32_t capacity = 0;
  friend bool operator==(const Inventory&, const Inventory&) = default;
};

struct ItemStack {
  std::uint32_t count = 0;
  std::uint32_t max = 0;
  friend bool operator==(const ItemStack&, const ItemStack&) = default;
};

struct Edible {
  double nutrition = 0.0;
  friend bool operator==(const Edible&, const Edible&) = default;
};

struct Perishable {
  std::uint64_t expires_at_tick = 0;
  friend bool operator==(const Perishable&, const Perishable&) = default;
};

struct LeisureItem {
  double quality = 0.0;
  friend bool operator==(const LeisureItem&, const LeisureItem&) = default;
};

struct Sleepable {
  double recovery_rate = 0.0;
  friend bool operator==(const Sleepable&, const Sleepable&) = default;
};

// Marker: the item may be hauled.
struct Haulable {
  friend bool operator==(const Haulable&, const Haulable&) = default;
};

// ---- Resources, designations and zones ----------------------------------------------------------

struct Harvestable {
  bool harvestable = false;
  std::uint32_t work_required = 0;
  friend bool operator==(const Harvestable&, const Harvestable&) = default;
};

struct Choppable {
  std::uint32_t work_required = 0;
  friend bool operator==(const Choppable&, const Choppable&) = default;
};

struct Mineable {
  std::uint32_t work_required = 0;
  friend bool operator==(const Mineable&, const Mineable&) = default;
};

struct Designated {
  DesignationKind kind = DesignationKind::Harvest;
  std::string owner_id;
  friend bool operator==(const Designated&, const Designated&) = default;
};

struct Zone {
  ZoneType zone_type = ZoneType::Harvest;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool replant_trees = false;
  friend bool operator==(const Zone&, const Zone&) = default;
};

// ---- Building, planting, crafting and growth ----------------------------------------------------

struct Buildable {
  std::vector<MaterialCount> requirements;
  double work_required = 0.0;
  bool creates_interior = false;
  std::optional<I32Pair> door_offset;
  std::optional<U32Pair> interior_size;
  std::optional<I32Pair> portal_offset;
  bool drag_to_build = false;
  friend bool operator==(const Buildable&, const Buildable&) = default;
};

struct UnderConstruction {
  double work_done = 0.0;
  std::vector<MaterialCount> needed;
  friend bool operator==(const UnderConstruction&, const UnderConstruction&) = default;
};

struct Plantable {
  std::vector<MaterialCount> requirements;
  double work_required = 0.0;
  friend bool operator==(const Plantable&, const Plantable&) = default;
};

struct BeingPlanted {
  double work_done = 0.0;
  std::vector<MaterialCount> needed;
  friend bool operator==(const BeingPlanted&, const BeingPlanted&) = default;
};

// No building's interior is wider or taller than this (the content registry refuses one that
// would be), so a layout a client sends is never of use beyond this many rows, or cells in a row.
inline constexpr std::uint32_t kMaxInteriorSide = 64;

struct InteriorLayout {
  std::vector<std::vector<bool>> walls;  // walls[y][x]
  std::uint32_t door_x = 0;
  std::uint32_t door_y = 0;
  // What a client sent beyond what decoding keeps, counted for the refusal texts and otherwise let
  // go: at most kMaxInteriorSide rows are kept, and at most kMaxInteriorSide + 1 cells of a row.
  // Neither count is on the wire or in a save; both are zero in every layout the server makes.
  std::uint32_t rows_not_kept = 0;  // rows after the kept ones
  // Cells after the kept ones in the first row kept with kMaxInteriorSide + 1 cells (zero when that
  // row was sent whole).
  std::uint32_t cells_not_kept = 0;
  friend bool operator==(const InteriorLayout&, const InteriorLayout&) = default;
};

struct Workshop {
  std::string workshop_type;
  std::uint32_t queue_count = 0;
  std::uint32_t pickup_radius = 0;
  friend bool operator==(const Workshop&, const Workshop&) = default;
};

struct WorkshopState {
  std::vector<std::string> queue;
  double work_done = 0.0;
  double work_required = 0.0;
  OrderedMap<EntityType, std::uint32_t> craft_inputs_delivered;
  friend bool operator==(const WorkshopState&, const WorkshopState&) = default;
};

struct SuspendedWorkOrder {
  std::uint64_t paused_at_tick = 0;
  std::string reason;
  friend bool operator==(const SuspendedWorkOrder&, const SuspendedWorkOrder&) = default;
};

struct Growable {
  double current = 0.0;
  double max = 0.0;
  std::uint32_t stage = 0;
  std::uint32_t stages = 0;
  friend bool operator==(const Growable&, const Growable&) = default;
};

struct GrowthSprites {
  std::vector<U32Pair> stages;
  friend bool operator==(const GrowthSprites&, const GrowthSprites&) = default;
};

// ---- Portals ------------------------------------------------------------------------------------

struct Teleporter {
  std::string to_area;
  std::int32_t to_x = 0;
  std::int32_t to_y = 0;
  std::string label;
  friend bool operator==(const Teleporter&, const Teleporter&) = default;
};

struct PortalLink {
  bool is_open = false;
  friend bool operator==(const PortalLink&, const PortalLink&) = default;
};

struct PortalOfferRef {
  std::string portal_id;
  std::string player_id;
  friend bool operator==(const PortalOfferRef&, const PortalOfferRef&) = default;
};

struct PendingPortalOffers {
  std::vector<PortalOfferRef> incoming;
  std::optional<PortalOfferRef> outgoing;  // at most one offer made by this portal
  friend bool operator==(const PendingPortalOffers&, const PendingPortalOffers&) = default;
};

// ---- Factions -----------------------------------------------------------------------------------

struct Faction {
  std::string id;
  std::string display_name;
  friend bool operator==(const Faction&, const Faction&) = default;
};

struct FactionGoal {
  std::string def_id;
  std::string area_id;
  friend bool operator==(const FactionGoal&, const FactionGoal&) = default;
};

struct FactionGoals {
  std::vector<FactionGoal> goals;
  friend bool operator==(const FactionGoals&, const FactionGoals&) = default;
};

struct WorkOrder {
  std::string directive;
  WorkOrderStatus status;
  std::optional<std::string> detail;
  friend bool operator==(const WorkOrder&, const WorkOrder&) = default;
};

struct FactionWorkOrders {
  std::vector<WorkOrder> orders;
  friend bool operator==(const FactionWorkOrders&, const FactionWorkOrders&) = default;
};

// x, y, width, height of a rectangle of cells.
using PlotRect = std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::uint32_t>;

struct FarmPlot {
  std::string area_id;
  std::string plant;
  PlotRect rect{0, 0, 0, 0};
  friend bool operator==(const FarmPlot&, const FarmPlot&) = default;
};

struct PlannerState {
  std::uint64_t last_run_tick = 0;
  std::vector<FarmPlot> farm_plots;
  friend bool operator==(const PlannerState&, const PlannerState&) = default;
};

// ---- Field tables ------------------------------------------------------------------------------
// One table per record, in declaration order: the names its MessagePack array and its saved form
// use, and what a saved record may leave out or name otherwise. The MessagePack writer, the
// protocol reference and the snapshot's JSON form are all made from these.

template <>
struct MessageSchema<Position> {
  static constexpr std::string_view name = "Position";
  static constexpr FieldList fields{
      field("x", &Position::x),
      field("y", &Position::y),
      field("area", &Position::area)};
};

template <>
struct MessageSchema<Render> {
  static constexpr std::string_view name = "Render";
  static constexpr FieldList fields{
      field("sprite_x", &Render::sprite_x),
      field("sprite_y", &Render::sprite_y),
      field("width", &Render::width),
      field("height", &Render::height),
      field("layer", &Render::layer)};
};

template <>
struct MessageSchema<Name> {
  static constexpr std::string_view name = "Name";
  static constexpr FieldList fields{
      field("full", &Name::full),
      field("first", &Name::first),
      field("last", &Name::last)};
};

template <>
struct MessageSchema<Tile> {
  static constexpr std::string_view name = "Tile";
  static constexpr FieldList fields{
      field("kind", &Tile::kind)};
};

template <>
struct MessageSchema<Size> {
  static constexpr std::string_view name = "Size";
  static constexpr FieldList fields{
      field("width", &Size::width),
      field("height", &Size::height)};
};

template <>
struct MessageSchema<MovementCost> {
  static constexpr std::string_view name = "MovementCost";
  static constexpr FieldList fields{
      field("cost", &MovementCost::cost)};
};

template <>
struct MessageSchema<Pawn> {
  static constexpr std::string_view name = "Pawn";
  static constexpr FieldList fields{
      field("energy", &Pawn::energy),
      field("activity", &Pawn::activity).saved_as(SavedPresence::Defaulted)};
};

template <>
struct MessageSchema<Eyes> {
  static constexpr std::string_view name = "Eyes";
  static constexpr FieldList fields{
      field("radius_tiles", &Eyes::radius_tiles)};
};

template <>
struct MessageSchema<Hunger> {
  static constexpr std::string_view name = "Hunger";
  static constexpr FieldList fields{
      field("current", &Hunger::current),
      field("max", &Hunger::max)};
};

template <>
struct MessageSchema<Tiredness> {
  static constexpr std::string_view name = "Tiredness";
  static constexpr FieldList fields{
      field("current", &Tiredness::current),
      field("max", &Tiredness::max)};
};

template <>
struct MessageSchema<Vitality> {
  static constexpr std::string_view name = "Vitality";
  static constexpr FieldList fields{
      field("current", &Vitality::current),
      field("max", &Vitality::max)};
};

template <>
struct MessageSchema<Mood> {
  static constexpr std::string_view name = "Mood";
  static constexpr FieldList fields{
      field("current", &Mood::current)};
};

template <>
struct MessageSchema<Sleeping> {
  static constexpr std::string_view name = "Sleeping";
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<WorkPreferences> {
  static constexpr std::string_view name = "WorkPreferences";
  static constexpr FieldList fields{
      field("preferences", &WorkPreferences::preferences)};
};

template <>
struct MessageSchema<Skills> {
  static constexpr std::string_view name = "Skills";
  static constexpr FieldList fields{
      field("xp", &Skills::xp)};
};

template <>
struct MessageSchema<AreaStep> {
  static constexpr std::string_view name = "AreaStep";
  static constexpr FieldList fields{
      field("area", &AreaStep::area),
      field("steps", &AreaStep::steps)};
};

template <>
struct MessageSchema<MovePath> {
  static constexpr std::string_view name = "MovePath";
  static constexpr FieldList fields{
      field("segments", &MovePath::segments),
      field("seg_idx", &MovePath::seg_idx).saved_index(),
      field("step_idx", &MovePath::step_idx).saved_index()};
};

template <>
struct MessageSchema<Owner> {
  static constexpr std::string_view name = "Owner";
  static constexpr FieldList fields{
      field("id", &Owner::id)};
};

template <>
struct MessageSchema<Reserved> {
  static constexpr std::string_view name = "Reserved";
  static constexpr FieldList fields{
      field("by", &Reserved::by)};
};

template <>
struct MessageSchema<Inventory> {
  static constexpr std::string_view name = "Inventory";
  static constexpr FieldList fields{
      field("items", &Inventory::items),
      field("capacity", &Inventory::capacity)};
};

template <>
struct MessageSchema<ItemStack> {
  static constexpr std::string_view name = "ItemStack";
  static constexpr FieldList fields{
      field("count", &ItemStack::count),
      field("max", &ItemStack::max)};
};

template <>
struct MessageSchema<Edible> {
  static constexpr std::string_view name = "Edible";
  static constexpr FieldList fields{
      field("nutrition", &Edible::nutrition)};
};

template <>
struct MessageSchema<Perishable> {
  static constexpr std::string_view name = "Perishable";
  static constexpr FieldList fields{
      field("expires_at_tick", &Perishable::expires_at_tick)};
};

template <>
struct MessageSchema<LeisureItem> {
  static constexpr std::string_view name = "LeisureItem";
  static constexpr FieldList fields{
      field("quality", &LeisureItem::quality)};
};

template <>
struct MessageSchema<Sleepable> {
  static constexpr std::string_view name = "Sleepable";
  static constexpr FieldList fields{
      field("recovery_rate", &Sleepable::recovery_rate)};
};

template <>
struct MessageSchema<Harvestable> {
  static constexpr std::string_view name = "Harvestable";
  static constexpr FieldList fields{
      field("harvestable", &Harvestable::harvestable),
      field("work_required", &Harvestable::work_required)};
};

template <>
struct MessageSchema<Choppable> {
  static constexpr std::string_view name = "Choppable";
  static constexpr FieldList fields{
      field("work_required", &Choppable::work_required)};
};

template <>
struct MessageSchema<Mineable> {
  static constexpr std::string_view name = "Mineable";
  static constexpr FieldList fields{
      field("work_required", &Mineable::work_required)};
};

template <>
struct MessageSchema<Designated> {
  static constexpr std::string_view name = "Designated";
  static constexpr FieldList fields{
      field("kind", &Designated::kind),
      // Older saves name the designating player `player_id`.
      field("owner_id", &Designated::owner_id).also_read_as("player_id")};
};

template <>
struct MessageSchema<Zone> {
  static constexpr std::string_view name = "Zone";
  static constexpr FieldList fields{
      field("zone_type", &Zone::zone_type),
      field("width", &Zone::width),
      field("height", &Zone::height),
      field("replant_trees", &Zone::replant_trees).saved_as(SavedPresence::Defaulted)};
};

template <>
struct MessageSchema<Buildable> {
  static constexpr std::string_view name = "Buildable";
  static constexpr FieldList fields{
      field("requirements", &Buildable::requirements),
      field("work_required", &Buildable::work_required),
      field("creates_interior", &Buildable::creates_interior),
      field("door_offset", &Buildable::door_offset).saved_as(SavedPresence::ObjectOptional),
      field("interior_size", &Buildable::interior_size).saved_as(SavedPresence::ObjectOptional),
      field("portal_offset", &Buildable::portal_offset).saved_as(SavedPresence::ObjectOptional),
      field("drag_to_build", &Buildable::drag_to_build).saved_as(SavedPresence::Defaulted)};
};

template <>
struct MessageSchema<UnderConstruction> {
  static constexpr std::string_view name = "UnderConstruction";
  static constexpr FieldList fields{
      field("work_done", &UnderConstruction::work_done),
      field("needed", &UnderConstruction::needed)};
};

template <>
struct MessageSchema<Plantable> {
  static constexpr std::string_view name = "Plantable";
  static constexpr FieldList fields{
      field("requirements", &Plantable::requirements),
      field("work_required", &Plantable::work_required)};
};

template <>
struct MessageSchema<BeingPlanted> {
  static constexpr std::string_view name = "BeingPlanted";
  static constexpr FieldList fields{
      field("work_done", &BeingPlanted::work_done),
      field("needed", &BeingPlanted::needed)};
};

template <>
struct MessageSchema<InteriorLayout> {
  static constexpr std::string_view name = "InteriorLayout";
  static constexpr FieldList fields{
      field("walls", &InteriorLayout::walls),
      field("door_x", &InteriorLayout::door_x),
      field("door_y", &InteriorLayout::door_y)};
};

template <>
struct MessageSchema<Workshop> {
  static constexpr std::string_view name = "Workshop";
  static constexpr FieldList fields{
      field("workshop_type", &Workshop::workshop_type),
      field("queue_count", &Workshop::queue_count),
      field("pickup_radius", &Workshop::pickup_radius).saved_as(SavedPresence::Defaulted)};
};

template <>
struct MessageSchema<WorkshopState> {
  static constexpr std::string_view name = "WorkshopState";
  static constexpr FieldList fields{
      field("queue", &WorkshopState::queue),
      field("work_done", &WorkshopState::work_done),
      field("work_required", &WorkshopState::work_required),
      field("craft_inputs_delivered", &WorkshopState::craft_inputs_delivered)};
};

template <>
struct MessageSchema<SuspendedWorkOrder> {
  static constexpr std::string_view name = "SuspendedWorkOrder";
  static constexpr FieldList fields{
      field("paused_at_tick", &SuspendedWorkOrder::paused_at_tick),
      field("reason", &SuspendedWorkOrder::reason)};
};

template <>
struct MessageSchema<Growable> {
  static constexpr std::string_view name = "Growable";
  static constexpr FieldList fields{
      field("current", &Growable::current),
      field("max", &Growable::max),
      field("stage", &Growable::stage),
      field("stages", &Growable::stages)};
};

template <>
struct MessageSchema<GrowthSprites> {
  static constexpr std::string_view name = "GrowthSprites";
  static constexpr FieldList fields{
      field("stages", &GrowthSprites::stages)};
};

template <>
struct MessageSchema<Teleporter> {
  static constexpr std::string_view name = "Teleporter";
  static constexpr FieldList fields{
      field("to_area", &Teleporter::to_area),
      field("to_x", &Teleporter::to_x),
      field("to_y", &Teleporter::to_y),
      field("label", &Teleporter::label)};
};

template <>
struct MessageSchema<PortalLink> {
  static constexpr std::string_view name = "PortalLink";
  static constexpr FieldList fields{
      field("is_open", &PortalLink::is_open)};
};

template <>
struct MessageSchema<PortalOfferRef> {
  static constexpr std::string_view name = "PortalOfferRef";
  static constexpr FieldList fields{
      field("portal_id", &PortalOfferRef::portal_id),
      field("player_id", &PortalOfferRef::player_id)};
};

template <>
struct MessageSchema<PendingPortalOffers> {
  static constexpr std::string_view name = "PendingPortalOffers";
  static constexpr FieldList fields{
      field("incoming", &PendingPortalOffers::incoming),
      field("outgoing", &PendingPortalOffers::outgoing).saved_as(SavedPresence::ObjectOptional)};
};

template <>
struct MessageSchema<Faction> {
  static constexpr std::string_view name = "Faction";
  static constexpr FieldList fields{
      field("id", &Faction::id),
      field("display_name", &Faction::display_name)};
};

template <>
struct MessageSchema<FactionGoal> {
  static constexpr std::string_view name = "FactionGoal";
  static constexpr FieldList fields{
      field("def_id", &FactionGoal::def_id),
      field("area_id", &FactionGoal::area_id)};
};

template <>
struct MessageSchema<FactionGoals> {
  static constexpr std::string_view name = "FactionGoals";
  static constexpr FieldList fields{
      field("goals", &FactionGoals::goals)};
};

template <>
struct MessageSchema<WorkOrder> {
  static constexpr std::string_view name = "WorkOrder";
  static constexpr FieldList fields{
      field("directive", &WorkOrder::directive),
      field("status", &WorkOrder::status),
      field("detail", &WorkOrder::detail).saved_as(SavedPresence::Defaulted)};
};

template <>
struct MessageSchema<FactionWorkOrders> {
  static constexpr std::string_view name = "FactionWorkOrders";
  static constexpr FieldList fields{
      field("orders", &FactionWorkOrders::orders)};
};

template <>
struct MessageSchema<FarmPlot> {
  static constexpr std::string_view name = "FarmPlot";
  static constexpr FieldList fields{
      field("area_id", &FarmPlot::area_id),
      field("plant", &FarmPlot::plant),
      field("rect", &FarmPlot::rect)};
};

template <>
struct MessageSchema<PlannerState> {
  static constexpr std::string_view name = "PlannerState";
  static constexpr FieldList fields{
      field("last_run_tick", &PlannerState::last_run_tick),
      field("farm_plots", &PlannerState::farm_plots).saved_as(SavedPresence::Defaulted)};
};

// ---- MessagePack form ---------------------------------------------------------------------------
// A record is the array of its fields in table order (record_msgpack.hpp); a unit enum is its
// variant name. Markers have no form of their own.

void write(MsgpackWriter& w, const EntityType& v);
void write(MsgpackWriter& w, TileKind v);
// Room for a tile's encoded form: the longest tile name and its one-byte header.
inline constexpr std::size_t kTileFormBytes = 9;
using TileForms = EncodedForms<kTileKindNames.size(), kTileFormBytes>;
// Every tile kind's encoded form (as `write` gives it), for writing a map's grid as copies.
const TileForms& tile_forms();
void write(MsgpackWriter& w, CombatDisposition v);
void write(MsgpackWriter& w, DesignationKind v);
void write(MsgpackWriter& w, ZoneType v);
void write(MsgpackWriter& w, const WorkOrderStatus& v);

}  // namespace ormela
