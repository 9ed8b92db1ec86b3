#pragma once

// The JSON forms of the snapshot's own records: the document, maps, portal edges, the saved
// entity with its 56 keys, and saved jobs and tasks with their variants.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "field_list.hpp"
#include "world/persistence/component_records.hpp"
#include "world/persistence/record_codec.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::world::persistence {

// ---- Jobs and tasks -------------------------------------------------------------------------------

template <>
struct EnumNames<world::JobType> {
  static constexpr std::array<std::string_view, world::kJobTypeCount> names = [] {
    std::array<std::string_view, world::kJobTypeCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = world::kJobKinds[i].name;
    return out;
  }();
};

template <>
struct UnitVariant<world::job_data::None> {
  static constexpr std::string_view name = world::job_data::None::kName;
};

template <class T, class Variant>
inline constexpr bool kIsAlternativeOf = false;
template <class T, class... Ts>
inline constexpr bool kIsAlternativeOf<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

// The name error texts give a saved job data or task variant: "variant SavedTask::PickUp".
template <class T>
struct SavedVariantRecordName {
  static constexpr std::string_view kPrefix = "variant ";
  static constexpr std::string_view kFamily = kIsAlternativeOf<T, SavedTask> ? "SavedTask" : "SavedJobData";
  static constexpr std::string_view kSeparator = "::";
  static constexpr std::size_t kSize = kPrefix.size() + kFamily.size() + kSeparator.size() + T::kName.size();
  static constexpr std::array<char, kSize> kText = [] {
    std::array<char, kSize> out{};
    std::size_t at = 0;
    for (const std::string_view part : {kPrefix, kFamily, kSeparator, T::kName}) {
      for (const char c : part) out[at++] = c;
    }
    return out;
  }();
  static constexpr std::string_view value{kText.data(), kText.size()};
};

// The codec table of a record from its own list of fields.
template <class T>
constexpr auto fields_of_described() {
  return std::apply(
      [](auto... f) {
        return std::array<Field<T>, sizeof...(f)>{field<decltype(f)::kMember>(
            f.key, f.may_be_missing ? Presence::Defaulted : Presence::Required)...};
      },
      T::fields());
}

// The saved job data and tasks: each the object of its own fields, under its variant name.
template <class T>
  requires world::DescribedRecord<T> && (kIsAlternativeOf<T, SavedTask> || kIsAlternativeOf<T, SavedJobData>)
struct RecordTable<T> {
  static constexpr std::string_view name = SavedVariantRecordName<T>::value;
  static constexpr std::string_view variant = T::kName;
  static constexpr auto fields = fields_of_described<T>();
};

template <>
struct RecordTable<SavedJob> {
  static constexpr std::string_view name = "SavedJob";
  static constexpr std::array fields{field<&SavedJob::kind>("kind"), field<&SavedJob::state>("state"),
                                     field<&SavedJob::data>("data"),
                                     field<&SavedJob::exclude>("exclude", Presence::Defaulted)};
};

template <>
struct RecordTable<SavedActiveTask> {
  static constexpr std::string_view name = "SavedActiveTask";
  static constexpr std::array fields{field<&SavedActiveTask::task>("task"),
                                     field<&SavedActiveTask::ticks>("ticks")};
};

// ---- Entities -------------------------------------------------------------------------------------

// The Sleeping marker: its only value is null, and the key's presence marks the entity (also at
// its place in the array form).
struct SleepingCodec {
  static void read(JsonReader& r, std::optional<Sleeping>& v) {
    if (!r.take_null()) r.fail_invalid_type("unit struct Sleeping");
    v.emplace();
  }
  static void write(JsonWriter& w, const std::optional<Sleeping>&) { w.null(); }
};

// One field of the saved entity: its member, its key, the codec of its value, and whether it holds
// a component exactly as the entity carries it (saving copies it, loading inserts it). The other
// fields (the id, markers, the job, the running task, the eating cooldown and the faction
// membership) are handled by name where saving and loading meet (entity_fields.hpp).
template <auto Member, class Codec = Json<ValueOf<Member>>>
struct EntityField {
  static constexpr auto kMember = Member;
  using FieldCodec = Codec;
  std::string_view key;
  bool copies_component = true;
};

template <auto Member, class Codec = Json<ValueOf<Member>>>
constexpr EntityField<Member, Codec> copied(std::string_view key) {
  return {key, true};
}
template <auto Member>
constexpr EntityField<Member> by_name(std::string_view key) {
  return {key, false};
}

// The saved entity's fields in the record's order: the one list its codec table, the save writer
// and the loader are made from. Every field but `id` is written only when set.
inline constexpr FieldList kSavedEntityFields{
    by_name<&SavedEntity::id>("id"),
    copied<&SavedEntity::position>("position"),
    copied<&SavedEntity::render>("render"),
    copied<&SavedEntity::name>("name"),
    copied<&SavedEntity::tile>("tile"),
    copied<&SavedEntity::pawn>("pawn"),
    by_name<&SavedEntity::blocking>("blocking"),
    copied<&SavedEntity::movement_cost>("movement_cost"),
    copied<&SavedEntity::owner>("owner"),
    copied<&SavedEntity::teleporter>("teleporter"),
    copied<&SavedEntity::hunger>("hunger"),
    copied<&SavedEntity::tiredness>("tiredness"),
    copied<&SavedEntity::mood>("mood"),
    copied<&SavedEntity::edible>("edible"),
    copied<&SavedEntity::perishable>("perishable"),
    copied<&SavedEntity::leisure_item>("leisure_item"),
    copied<&SavedEntity::sleepable>("sleepable"),
    copied<&SavedEntity::sleeping, SleepingCodec>("sleeping"),
    copied<&SavedEntity::inventory>("inventory"),
    copied<&SavedEntity::item_stack>("item_stack"),
    copied<&SavedEntity::entity_type>("entity_type"),
    copied<&SavedEntity::harvestable>("harvestable"),
    copied<&SavedEntity::choppable>("choppable"),
    copied<&SavedEntity::mineable>("mineable"),
    copied<&SavedEntity::designated>("designated"),
    copied<&SavedEntity::zone>("zone"),
    copied<&SavedEntity::size>("size"),
    copied<&SavedEntity::buildable>("buildable"),
    copied<&SavedEntity::under_construction>("under_construction"),
    copied<&SavedEntity::plantable>("plantable"),
    copied<&SavedEntity::being_planted>("being_planted"),
    copied<&SavedEntity::interior_layout>("interior_layout"),
    copied<&SavedEntity::workshop>("workshop"),
    copied<&SavedEntity::growable>("growable"),
    copied<&SavedEntity::growth_sprites>("growth_sprites"),
    copied<&SavedEntity::work_preferences>("work_preferences"),
    copied<&SavedEntity::skills>("skills"),
    copied<&SavedEntity::move_path>("move_path"),
    copied<&SavedEntity::workshop_state>("workshop_state"),
    copied<&SavedEntity::suspended_work_order>("suspended_work_order"),
    copied<&SavedEntity::vitality>("vitality"),
    copied<&SavedEntity::combat_disposition>("combat_disposition"),
    by_name<&SavedEntity::hostile>("hostile"),
    copied<&SavedEntity::portal_link>("portal_link"),
    copied<&SavedEntity::pending_portal_offers>("pending_portal_offers"),
    copied<&SavedEntity::eyes>("eyes"),
    copied<&SavedEntity::reserved>("reserved"),
    by_name<&SavedEntity::haulable>("haulable"),
    by_name<&SavedEntity::job>("job"),
    by_name<&SavedEntity::active_task>("active_task"),
    by_name<&SavedEntity::eat_need_cooldown>("eat_need_cooldown"),
    copied<&SavedEntity::faction>("faction"),
    copied<&SavedEntity::faction_goals>("faction_goals"),
    copied<&SavedEntity::faction_work_orders>("faction_work_orders"),
    copied<&SavedEntity::planner_state>("planner_state"),
    by_name<&SavedEntity::faction_member>("faction_member")};

template <class F>
constexpr Field<SavedEntity> entity_codec_field(F f) {
  if constexpr (std::is_same_v<std::remove_cv_t<decltype(F::kMember)>, decltype(&SavedEntity::id)>) {
    static_assert(F::kMember == &SavedEntity::id, "the id is the one field always written");
    return field<F::kMember>(f.key);
  } else {
    return optional_field<F::kMember, typename F::FieldCodec>(f.key);
  }
}

template <>
struct RecordTable<SavedEntity> {
  static constexpr std::string_view name = "SavedEntity";
  static constexpr auto fields = kSavedEntityFields.apply(
      [](auto... f) { return std::array<Field<SavedEntity>, sizeof...(f)>{entity_codec_field(f)...}; });
  static_assert(fields.size() == 56);
};

// ---- The document ---------------------------------------------------------------------------------

template <>
struct RecordTable<SavedMap> {
  static constexpr std::string_view name = "Carte";
  static constexpr std::array fields{field<&SavedMap::id>("id"), field<&SavedMap::grid>("grid"),
                                     field<&SavedMap::width>("width"), field<&SavedMap::height>("height"),
                                     field<&SavedMap::display_name>("display_name"),
                                     field<&SavedMap::owner_id>("owner_id", Presence::ObjectOptional)};
};

template <>
struct RecordTable<SavedPortalEdge> {
  static constexpr std::string_view name = "PortalEdge";
  static constexpr std::array fields{field<&SavedPortalEdge::area_a>("area_a"),
                                     field<&SavedPortalEdge::pos_a>("pos_a"),
                                     field<&SavedPortalEdge::area_b>("area_b"),
                                     field<&SavedPortalEdge::pos_b>("pos_b")};
};

template <>
struct RecordTable<WorldSnapshot> {
  static constexpr std::string_view name = "WorldSnapshot";
  static constexpr std::array fields{field<&WorldSnapshot::version>("version"),
                                     field<&WorldSnapshot::current_tick>("current_tick", Presence::Defaulted),
                                     field<&WorldSnapshot::maps>("maps"),
                                     field<&WorldSnapshot::portals>("portals"),
                                     field<&WorldSnapshot::entities>("entities")};
};

}  // namespace ormela::world::persistence
