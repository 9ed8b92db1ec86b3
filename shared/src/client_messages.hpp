/*
 * Declares the requests a client can send as plain structs, joins them into the ClientMessage
 * variant, and gives each struct a MessageSchema with its name, its work class and a table tying
 * field names to member pointers. Memory measuring and debug text walk those tables, so they need
 * no code per message. The order of the variant's alternatives is the wire index, and the two
 * compile-time tables at the end are built in that same order, so one index finds both a message's
 * name and its work. A new request needs a struct, a place in the variant and a schema ahead of
 * those tables.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "components.hpp"
#include "field_table.hpp"
#include "ordered_map.hpp"
#include "request_work.hpp"

namespace ormela {

// One starting colonist of a new player: given name, family name and sprite-sheet cell.
struct ColonistSetup {
  std::string name_first;
  std::string name_last;
  std::uint32_t sprite_x = 0;
  std::uint32_t sprite_y = 0;
  // Compares member by member; the defaulted comparison of InitializeNewPlayer relies on it to
  // compare its list of colonists.
  friend bool operator==(const ColonistSetup&, const ColonistSetup&) = default;
};

// Work kind name to priority, as a client sends it.
using WorkPriorityMap = OrderedMap<std::string, std::uint32_t>;

// The most entries of a request's list that decoding keeps: one more than its handler accepts, so
// a longer list is still refused as too long, with its handler's own text, while what a decoded
// request holds stays a small multiple of its frame whatever count the frame carries. Entries past
// these are read and checked as the others are (a malformed one fails the decoding), then dropped.
inline constexpr std::size_t kColonistsKept = 19;        // of `InitializeNewPlayer`'s `colonists`
// Counting distinct keys means a repeated key uses up no room: 70 entries over 60 different names
// all fit, while 70 different names leave 65.
inline constexpr std::size_t kWorkPreferencesKept = 65;  // distinct keys of `SetWorkPreferences`

// The requests a client can send. Each is a plain value that owns its strings and lists; the
// default member values are the values a field takes when a client leaves it out.
namespace client {

// The first alternative of the variant, so it travels as index 0 and is also what a
// default-constructed ClientMessage holds, with an empty name.
struct Connect {
  std::string player_name;
  friend bool operator==(const Connect&, const Connect&) = default;
};

// Has no members, so two Pings are always equal and the type alone carries the meaning. The other
// requests without fields work the same way.
struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};

// Shares its layout with UnsubscribeFromArea and FetchAreaState. Only the type tells them apart,
// and on the wire that is the name or the index: 2, 3 and 4.
struct SubscribeToArea {
  std::string area_id;
  friend bool operator==(const SubscribeToArea&, const SubscribeToArea&) = default;
};

struct UnsubscribeFromArea {
  std::string area_id;
  friend bool operator==(const UnsubscribeFromArea&, const UnsubscribeFromArea&) = default;
};

struct FetchAreaState {
  std::string area_id;
  friend bool operator==(const FetchAreaState&, const FetchAreaState&) = default;
};

// Coordinates are signed, so negative cells can be expressed. The area comes last here, unlike in
// the create requests, so an array body reads entity, x, y, area: for example "e", 3, -4, "a".
struct Move {
  std::string entity_id;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string area_id;
  friend bool operator==(const Move&, const Move&) = default;
};

struct CheckPlayer {
  friend bool operator==(const CheckPlayer&, const CheckPlayer&) = default;
};

// After decoding, the list holds at most kColonistsKept entries: a frame with 25 colonists yields
// 19, and the last six are checked and dropped. Its size is therefore not the count the client
// sent once that limit is reached.
struct InitializeNewPlayer {
  std::string island_name;
  std::vector<ColonistSetup> colonists;
  friend bool operator==(const InitializeNewPlayer&, const InitializeNewPlayer&) = default;
};

struct GoToArea {
  std::string area_id;
  friend bool operator==(const GoToArea&, const GoToArea&) = default;
};

// Both members are plain text, and the kind is not an enum here, so the type itself accepts any
// string for it.
struct CreateDesignation {
  std::string entity_id;
  std::string kind;
  friend bool operator==(const CreateDesignation&, const CreateDesignation&) = default;
};

// An empty quality means that none was given, which stays distinct from a quality of 0. Since the
// comparison is by value, a message whose quality is NaN is not equal even to its own copy.
struct TagLeisure {
  std::string entity_id;
  std::optional<double> quality;
  friend bool operator==(const TagLeisure&, const TagLeisure&) = default;
};

struct UntagLeisure {
  std::string entity_id;
  friend bool operator==(const UntagLeisure&, const UntagLeisure&) = default;
};

// The corner is signed and the size unsigned, so adding x and width directly would convert x to
// unsigned: -1 becomes 4294967295. Widen both to a signed 64-bit type before doing such
// arithmetic.
struct CreateZone {
  std::string area_id;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Gives a fresh object a definite value. The schema does not mark zone_type as kDefaulted,
  // unlike area_id and replant_trees.
  ZoneType zone_type = ZoneType::Harvest;
  bool replant_trees = false;
  friend bool operator==(const CreateZone&, const CreateZone&) = default;
};

// An empty interior_layout says that no layout came with the request, which remains
// distinguishable from a layout that was sent but has nothing in it.
struct CreateConstruction {
  std::string area_id;
  std::string building_type;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::optional<InteriorLayout> interior_layout;
  friend bool operator==(const CreateConstruction&, const CreateConstruction&) = default;
};

struct CancelConstruction {
  std::string entity_id;
  friend bool operator==(const CancelConstruction&, const CancelConstruction&) = default;
};

// Has the area and the signed cell of CreateConstruction but no optional part, so its strings are
// the only members that can own heap memory.
struct CreatePlanting {
  std::string area_id;
  std::string plant_type;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const CreatePlanting&, const CreatePlanting&) = default;
};

struct CancelPlanting {
  std::string entity_id;
  friend bool operator==(const CancelPlanting&, const CancelPlanting&) = default;
};

struct GetBuildables {
  friend bool operator==(const GetBuildables&, const GetBuildables&) = default;
};

struct GetPlantables {
  friend bool operator==(const GetPlantables&, const GetPlantables&) = default;
};

struct GetMyColonists {
  friend bool operator==(const GetMyColonists&, const GetMyColonists&) = default;
};

// Two strings side by side: the compiler cannot notice if they are swapped in an aggregate
// initializer. The workshop comes first, then the recipe.
struct QueueRecipe {
  std::string workshop_entity_id;
  std::string recipe_id;
  friend bool operator==(const QueueRecipe&, const QueueRecipe&) = default;
};

struct GetRecipes {
  std::string workshop_entity_id;
  friend bool operator==(const GetRecipes&, const GetRecipes&) = default;
};

// The map holds at most kWorkPreferencesKept distinct keys after decoding, so its size can be
// smaller than the number of entries in the frame.
struct SetWorkPreferences {
  std::string entity_id;
  WorkPriorityMap preferences;
  friend bool operator==(const SetWorkPreferences&, const SetWorkPreferences&) = default;
};

// The radius is unsigned, so a negative one cannot be represented, while 0 is an ordinary value
// and also the initial one.
struct UpdateWorkshopRadius {
  std::string entity_id;
  std::uint32_t pickup_radius = 0;
  friend bool operator==(const UpdateWorkshopRadius&, const UpdateWorkshopRadius&) = default;
};

struct RemoveZone {
  std::string entity_id;
  friend bool operator==(const RemoveZone&, const RemoveZone&) = default;
};

struct DebugSpawnGoblin {
  std::string area_id;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const DebugSpawnGoblin&, const DebugSpawnGoblin&) = default;
};

// Both fields are marked kDefaulted in the schema, so a client may leave out either or both. It
// still has a field table, and prints as DebugSpawnFaction { faction_id: "", colonist_count: 0 }
// rather than as a bare name.
struct DebugSpawnFaction {
  std::string faction_id;
  std::uint32_t colonist_count = 0;
  friend bool operator==(const DebugSpawnFaction&, const DebugSpawnFaction&) = default;
};

// The area is a plain string and not an optional, so an area left out and an area sent as empty
// text give equal messages. RemoveFactionGoal has the same shape and the same property.
struct AddFactionGoal {
  std::string def_id;
  std::string area_id;
  friend bool operator==(const AddFactionGoal&, const AddFactionGoal&) = default;
};

struct GetMyFactionGoals {
  friend bool operator==(const GetMyFactionGoals&, const GetMyFactionGoals&) = default;
};

struct RemoveFactionGoal {
  std::string def_id;
  std::string area_id;
  friend bool operator==(const RemoveFactionGoal&, const RemoveFactionGoal&) = default;
};

struct ListAvailablePortals {
  friend bool operator==(const ListAvailablePortals&, const ListAvailablePortals&) = default;
};

// Here the offering portal is the first field, as in CancelPortalOffer; the two answers to an
// offer put it second.
struct OfferPortalLink {
  std::string from_portal_id;
  std::string to_portal_id;
  friend bool operator==(const OfferPortalLink&, const OfferPortalLink&) = default;
};

struct CancelPortalOffer {
  std::string from_portal_id;
  friend bool operator==(const CancelPortalOffer&, const CancelPortalOffer&) = default;
};

// Puts my_portal_id ahead of from_portal_id. An array body built in the field order of
// OfferPortalLink would still have two strings, but may name the wrong portal in each place.
struct AcceptPortalLink {
  std::string my_portal_id;
  std::string from_portal_id;
  friend bool operator==(const AcceptPortalLink&, const AcceptPortalLink&) = default;
};

// Same members in the same order as AcceptPortalLink, so the variant index, 34 against 33, is what
// separates a refusal from an acceptance.
struct RejectPortalLink {
  std::string my_portal_id;
  std::string from_portal_id;
  friend bool operator==(const RejectPortalLink&, const RejectPortalLink&) = default;
};

struct BreakPortalLink {
  std::string portal_id;
  friend bool operator==(const BreakPortalLink&, const BreakPortalLink&) = default;
};

// Carries the state itself and not a toggle, so repeating the same message asks for the same
// result.
struct SetPortalOpen {
  std::string portal_id;
  bool is_open = false;
  friend bool operator==(const SetPortalOpen&, const SetPortalOpen&) = default;
};

struct GetDebugWorldMeta {
  friend bool operator==(const GetDebugWorldMeta&, const GetDebugWorldMeta&) = default;
};

struct SaveGame {
  friend bool operator==(const SaveGame&, const SaveGame&) = default;
};

// The area identifies the map and display_name is the new text; both are strings, so their order
// matters in an aggregate initializer and in an array body.
struct RenameOwnedMap {
  std::string area_id;
  std::string display_name;
  friend bool operator==(const RenameOwnedMap&, const RenameOwnedMap&) = default;
};

struct ResumeSuspendedWork {
  std::string entity_id;
  friend bool operator==(const ResumeSuspendedWork&, const ResumeSuspendedWork&) = default;
};

}  // namespace client

// One client request; the alternative's index is the variant index that travels on the wire.
using ClientMessage = std::variant<
    client::Connect,
    client::Ping,
    client::SubscribeToArea,
    client::UnsubscribeFromArea,
    client::FetchAreaState,
    client::Move,
    client::CheckPlayer,
    client::InitializeNewPlayer,
    client::GoToArea,
    client::CreateDesignation,
    client::TagLeisure,
    client::UntagLeisure,
    client::CreateZone,
    client::CreateConstruction,
    client::CancelConstruction,
    client::CreatePlanting,
    client::CancelPlanting,
    client::GetBuildables,
    client::GetPlantables,
    client::GetMyColonists,
    client::QueueRecipe,
    client::GetRecipes,
    client::SetWorkPreferences,
    client::UpdateWorkshopRadius,
    client::RemoveZone,
    client::DebugSpawnGoblin,
    client::DebugSpawnFaction,
    client::AddFactionGoal,
    client::GetMyFactionGoals,
    client::RemoveFactionGoal,
    client::ListAvailablePortals,
    client::OfferPortalLink,
    client::CancelPortalOffer,
    client::AcceptPortalLink,
    client::RejectPortalLink,
    client::BreakPortalLink,
    client::SetPortalOpen,
    client::GetDebugWorldMeta,
    client::SaveGame,
    client::RenameOwnedMap,
    client::ResumeSuspendedWork>;

// Taken from the variant, so the tables below grow with it. With 41 alternatives the wire indices
// run from 0 to 40. Add new requests at the end: one inserted in the middle shifts the index of
// those after it, and clients that send indices would then reach the wrong request.
inline constexpr std::size_t kClientMessageVariantCount = std::variant_size_v<ClientMessage>;

// Has no `work` member, because a colonist is only part of a request and not an alternative of the
// variant; work_of reads that member from alternatives alone.
template <>
struct MessageSchema<ColonistSetup> {
  static constexpr std::string_view name = "ColonistSetup";
  // The order of the entries is the order in which the debug text prints them, and the position a
  // client may use in place of a field name: name_first is 0 and sprite_y is 3. Keep it in step
  // with the struct.
  static constexpr FieldList fields{
      field("name_first", &ColonistSetup::name_first),
      field("name_last", &ColonistSetup::name_last),
      field("sprite_x", &ColonistSetup::sprite_x),
      field("sprite_y", &ColonistSetup::sprite_y)};
};

template <>
struct MessageSchema<client::Connect> {
  static constexpr std::string_view name = "Connect";
  // Every alternative needs this member: work_of names it for each one, so a request added without
  // it does not compile.
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("player_name", &client::Connect::player_name)};
};

template <>
struct MessageSchema<client::Ping> {
  static constexpr std::string_view name = "Ping";
  static constexpr RequestWork work = RequestWork::kLight;
  // The empty argument list is spelled out because there are no fields to deduce it from. Walking
  // this table does nothing, so the heap count of such a message is 0.
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::SubscribeToArea> {
  static constexpr std::string_view name = "SubscribeToArea";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("area_id", &client::SubscribeToArea::area_id)};
};

template <>
struct MessageSchema<client::UnsubscribeFromArea> {
  static constexpr std::string_view name = "UnsubscribeFromArea";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("area_id", &client::UnsubscribeFromArea::area_id)};
};

template <>
struct MessageSchema<client::FetchAreaState> {
  static constexpr std::string_view name = "FetchAreaState";
  // Heavy although SubscribeToArea has the same single field and is light: the class belongs to
  // the kind of request, whatever its contents.
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList fields{
      field("area_id", &client::FetchAreaState::area_id)};
};

template <>
struct MessageSchema<client::Move> {
  static constexpr std::string_view name = "Move";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::Move::entity_id),
      field("x", &client::Move::x),
      field("y", &client::Move::y),
      field("area_id", &client::Move::area_id)};
};

template <>
struct MessageSchema<client::CheckPlayer> {
  static constexpr std::string_view name = "CheckPlayer";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList<> fields{};
};

// The colonists entry names the whole list; its elements are walked through the schema of
// ColonistSetup, which is why that one is defined too.
template <>
struct MessageSchema<client::InitializeNewPlayer> {
  static constexpr std::string_view name = "InitializeNewPlayer";
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList fields{
      field("island_name", &client::InitializeNewPlayer::island_name),
      field("colonists", &client::InitializeNewPlayer::colonists)};
};

template <>
struct MessageSchema<client::GoToArea> {
  static constexpr std::string_view name = "GoToArea";
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList fields{
      field("area_id", &client::GoToArea::area_id)};
};

template <>
struct MessageSchema<client::CreateDesignation> {
  static constexpr std::string_view name = "CreateDesignation";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::CreateDesignation::entity_id),
      field("kind", &client::CreateDesignation::kind)};
};

template <>
struct MessageSchema<client::TagLeisure> {
  static constexpr std::string_view name = "TagLeisure";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::TagLeisure::entity_id),
      field("quality", &client::TagLeisure::quality, kDefaulted)};
};

template <>
struct MessageSchema<client::UntagLeisure> {
  static constexpr std::string_view name = "UntagLeisure";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::UntagLeisure::entity_id)};
};

// Marking area_id as kDefaulted does not move the entries after it: area_id remains entry 0, x
// entry 1 and replant_trees entry 6.
template <>
struct MessageSchema<client::CreateZone> {
  static constexpr std::string_view name = "CreateZone";
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList fields{
      field("area_id", &client::CreateZone::area_id, kDefaulted),
      field("x", &client::CreateZone::x),
      field("y", &client::CreateZone::y),
      field("width", &client::CreateZone::width),
      field("height", &client::CreateZone::height),
      field("zone_type", &client::CreateZone::zone_type),
      field("replant_trees", &client::CreateZone::replant_trees, kDefaulted)};
};

template <>
struct MessageSchema<client::CreateConstruction> {
  static constexpr std::string_view name = "CreateConstruction";
  static constexpr RequestWork work = RequestWork::kHeavy;
  // The optional layout stands last, after the fields not marked kDefaulted, while the area is
  // marked as well but keeps the first place.
  static constexpr FieldList fields{
      field("area_id", &client::CreateConstruction::area_id, kDefaulted),
      field("building_type", &client::CreateConstruction::building_type),
      field("x", &client::CreateConstruction::x),
      field("y", &client::CreateConstruction::y),
      field("interior_layout", &client::CreateConstruction::interior_layout, kDefaulted)};
};

template <>
struct MessageSchema<client::CancelConstruction> {
  static constexpr std::string_view name = "CancelConstruction";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::CancelConstruction::entity_id)};
};

template <>
struct MessageSchema<client::CreatePlanting> {
  // Light, where CreateZone and CreateConstruction are heavy, so the creating requests do not
  // share one class.
  static constexpr std::string_view name = "CreatePlanting";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("area_id", &client::CreatePlanting::area_id, kDefaulted),
      field("plant_type", &client::CreatePlanting::plant_type),
      field("x", &client::CreatePlanting::x),
      field("y", &client::CreatePlanting::y)};
};

template <>
struct MessageSchema<client::CancelPlanting> {
  static constexpr std::string_view name = "CancelPlanting";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::CancelPlanting::entity_id)};
};

template <>
struct MessageSchema<client::GetBuildables> {
  static constexpr std::string_view name = "GetBuildables";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::GetPlantables> {
  static constexpr std::string_view name = "GetPlantables";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::GetMyColonists> {
  static constexpr std::string_view name = "GetMyColonists";
  // Heavy although the request carries nothing: a small frame says nothing about how much work it
  // asks for.
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::QueueRecipe> {
  static constexpr std::string_view name = "QueueRecipe";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("workshop_entity_id", &client::QueueRecipe::workshop_entity_id),
      field("recipe_id", &client::QueueRecipe::recipe_id)};
};

template <>
struct MessageSchema<client::GetRecipes> {
  static constexpr std::string_view name = "GetRecipes";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("workshop_entity_id", &client::GetRecipes::workshop_entity_id)};
};

// Classed as light even though its map makes it one of the requests that can hold many heap
// blocks; memory is measured apart from work, by heap_bytes.
template <>
struct MessageSchema<client::SetWorkPreferences> {
  static constexpr std::string_view name = "SetWorkPreferences";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::SetWorkPreferences::entity_id),
      field("preferences", &client::SetWorkPreferences::preferences)};
};

template <>
struct MessageSchema<client::UpdateWorkshopRadius> {
  static constexpr std::string_view name = "UpdateWorkshopRadius";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::UpdateWorkshopRadius::entity_id),
      field("pickup_radius", &client::UpdateWorkshopRadius::pickup_radius)};
};

template <>
struct MessageSchema<client::RemoveZone> {
  static constexpr std::string_view name = "RemoveZone";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::RemoveZone::entity_id)};
};

// The area is marked kDefaulted but the cell is not, the same arrangement as in CreateZone and
// CreatePlanting.
template <>
struct MessageSchema<client::DebugSpawnGoblin> {
  static constexpr std::string_view name = "DebugSpawnGoblin";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("area_id", &client::DebugSpawnGoblin::area_id, kDefaulted),
      field("x", &client::DebugSpawnGoblin::x),
      field("y", &client::DebugSpawnGoblin::y)};
};

template <>
struct MessageSchema<client::DebugSpawnFaction> {
  static constexpr std::string_view name = "DebugSpawnFaction";
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList fields{
      field("faction_id", &client::DebugSpawnFaction::faction_id, kDefaulted),
      field("colonist_count", &client::DebugSpawnFaction::colonist_count, kDefaulted)};
};

template <>
struct MessageSchema<client::AddFactionGoal> {
  static constexpr std::string_view name = "AddFactionGoal";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("def_id", &client::AddFactionGoal::def_id),
      field("area_id", &client::AddFactionGoal::area_id, kDefaulted)};
};

// Light, unlike GetMyColonists, which also has no fields; the two are told apart only by this
// constant.
template <>
struct MessageSchema<client::GetMyFactionGoals> {
  static constexpr std::string_view name = "GetMyFactionGoals";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::RemoveFactionGoal> {
  static constexpr std::string_view name = "RemoveFactionGoal";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("def_id", &client::RemoveFactionGoal::def_id),
      field("area_id", &client::RemoveFactionGoal::area_id, kDefaulted)};
};

template <>
struct MessageSchema<client::ListAvailablePortals> {
  static constexpr std::string_view name = "ListAvailablePortals";
  // The one heavy request among those that deal with portals; offering, cancelling, answering,
  // breaking and opening are light.
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::OfferPortalLink> {
  static constexpr std::string_view name = "OfferPortalLink";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("from_portal_id", &client::OfferPortalLink::from_portal_id),
      field("to_portal_id", &client::OfferPortalLink::to_portal_id)};
};

template <>
struct MessageSchema<client::CancelPortalOffer> {
  static constexpr std::string_view name = "CancelPortalOffer";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("from_portal_id", &client::CancelPortalOffer::from_portal_id)};
};

// The name strings are the wire names and need not match the member names for the compiler, so a
// renamed member must keep its old string for clients to go on being understood.
template <>
struct MessageSchema<client::AcceptPortalLink> {
  static constexpr std::string_view name = "AcceptPortalLink";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("my_portal_id", &client::AcceptPortalLink::my_portal_id),
      field("from_portal_id", &client::AcceptPortalLink::from_portal_id)};
};

template <>
struct MessageSchema<client::RejectPortalLink> {
  static constexpr std::string_view name = "RejectPortalLink";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("my_portal_id", &client::RejectPortalLink::my_portal_id),
      field("from_portal_id", &client::RejectPortalLink::from_portal_id)};
};

template <>
struct MessageSchema<client::BreakPortalLink> {
  static constexpr std::string_view name = "BreakPortalLink";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("portal_id", &client::BreakPortalLink::portal_id)};
};

template <>
struct MessageSchema<client::SetPortalOpen> {
  static constexpr std::string_view name = "SetPortalOpen";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("portal_id", &client::SetPortalOpen::portal_id),
      field("is_open", &client::SetPortalOpen::is_open)};
};

template <>
struct MessageSchema<client::GetDebugWorldMeta> {
  static constexpr std::string_view name = "GetDebugWorldMeta";
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::SaveGame> {
  static constexpr std::string_view name = "SaveGame";
  // Read through kClientMessageWork by request_work, so changing the class here is enough and no
  // other list has to follow.
  static constexpr RequestWork work = RequestWork::kHeavy;
  static constexpr FieldList<> fields{};
};

template <>
struct MessageSchema<client::RenameOwnedMap> {
  static constexpr std::string_view name = "RenameOwnedMap";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("area_id", &client::RenameOwnedMap::area_id),
      field("display_name", &client::RenameOwnedMap::display_name)};
};

// Schema of the last alternative, index 40. Specializations for new requests belong here, before
// the tables below use them.
template <>
struct MessageSchema<client::ResumeSuspendedWork> {
  static constexpr std::string_view name = "ResumeSuspendedWork";
  static constexpr RequestWork work = RequestWork::kLight;
  static constexpr FieldList fields{
      field("entity_id", &client::ResumeSuspendedWork::entity_id)};
};

// The variant's name, e.g. "CreateZone".
std::string_view client_message_name(const ClientMessage& message);

// The one-line debug text that the connection reader logs for a decoded message:
// Connect { player_name: "ann" }, Ping, TagLeisure { entity_id: "e", quality: Some(1.0) }.
std::string debug_text(const ClientMessage& message);

// Each client message's name, in the order of the variant's alternatives.
namespace client_message_names_detail {
template <std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> names_of(std::index_sequence<I...>) {
  // The pack expands to one name per index, in rising order: "Connect", "Ping", "SubscribeToArea"
  // and so on. An alternative without a schema stops the build here instead of leaving a gap.
  return {MessageSchema<std::variant_alternative_t<I, ClientMessage>>::name...};
}
template <std::size_t... I>
constexpr std::array<RequestWork, sizeof...(I)> work_of(std::index_sequence<I...>) {
  // Expands over the same indices as names_of, which is what keeps entry 12 of both tables about
  // CreateZone: its name in one, kHeavy in the other.
  return {MessageSchema<std::variant_alternative_t<I, ClientMessage>>::work...};
}
}  // namespace client_message_names_detail
// Built at compile time, with one copy shared by the whole program. The views point at string
// literals, so a name taken from here stays valid after the message it was looked up for is gone.
inline constexpr auto kClientMessageNames =
    client_message_names_detail::names_of(std::make_index_sequence<kClientMessageVariantCount>{});
// Each client message's work, in the same order.
inline constexpr auto kClientMessageWork =
    client_message_names_detail::work_of(std::make_index_sequence<kClientMessageVariantCount>{});

// Whether handling `message` is light or heavy work.
inline RequestWork request_work(const ClientMessage& message) { return kClientMessageWork[message.index()]; }

}  // namespace ormela
