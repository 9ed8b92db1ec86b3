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

#include "world/persistence/component_records.hpp"
#include "world/persistence/record_codec.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::persistence {

// ---- Jobs and tasks -------------------------------------------------------------------------------

template <>
struct EnumNames<jobs::JobType> {
  static constexpr std::array<std::string_view, jobs::kJobTypeCount> names = [] {
    std::array<std::string_view, jobs::kJobTypeCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = jobs::kJobKinds[i].name;
    return out;
  }();
};

template <>
struct UnitVariant<jobs::job_data::None> {
  static constexpr std::string_view name = jobs::job_data::None::kName;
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

template <>
struct RecordTable<SavedEntity> {
  using E = SavedEntity;
  static constexpr std::string_view name = "SavedEntity";
  static constexpr std::array fields{
      field<&E::id>("id"),
      optional_field<&E::position>("position"),
      optional_field<&E::render>("render"),
      optional_field<&E::name>("name"),
      optional_field<&E::tile>("tile"),
      optional_field<&E::pawn>("pawn"),
      optional_field<&E::blocking>("blocking"),
      optional_field<&E::movement_cost>("movement_cost"),
      optional_field<&E::owner>("owner"),
      optional_field<&E::teleporter>("teleporter"),
      optional_field<&E::hunger>("hunger"),
      optional_field<&E::tiredness>("tiredness"),
      optional_field<&E::mood>("mood"),
      optional_field<&E::edible>("edible"),
      optional_field<&E::perishable>("perishable"),
      optional_field<&E::leisure_item>("leisure_item"),
      optional_field<&E::sleepable>("sleepable"),
      optional_field<&E::sleeping, SleepingCodec>("sleeping"),
      optional_field<&E::inventory>("inventory"),
      optional_field<&E::item_stack>("item_stack"),
      optional_field<&E::entity_type>("entity_type"),
      optional_field<&E::harvestable>("harvestable"),
      optional_field<&E::choppable>("choppable"),
      optional_field<&E::mineable>("mineable"),
      optional_field<&E::designated>("designated"),
      optional_field<&E::zone>("zone"),
      optional_field<&E::size>("size"),
      optional_field<&E::buildable>("buildable"),
      optional_field<&E::under_construction>("under_construction"),
      optional_field<&E::plantable>("plantable"),
      optional_field<&E::being_planted>("being_planted"),
      optional_field<&E::interior_layout>("interior_layout"),
      optional_field<&E::workshop>("workshop"),
      optional_field<&E::growable>("growable"),
      optional_field<&E::growth_sprites>("growth_sprites"),
      optional_field<&E::work_preferences>("work_preferences"),
      optional_field<&E::skills>("skills"),
      optional_field<&E::move_path>("move_path"),
      optional_field<&E::workshop_state>("workshop_state"),
      optional_field<&E::suspended_work_order>("suspended_work_order"),
      optional_field<&E::vitality>("vitality"),
      optional_field<&E::combat_disposition>("combat_disposition"),
      optional_field<&E::hostile>("hostile"),
      optional_field<&E::portal_link>("portal_link"),
      optional_field<&E::pending_portal_offers>("pending_portal_offers"),
      optional_field<&E::eyes>("eyes"),
      optional_field<&E::reserved>("reserved"),
      optional_field<&E::haulable>("haulable"),
      optional_field<&E::job>("job"),
      optional_field<&E::active_task>("active_task"),
      optional_field<&E::eat_need_cooldown>("eat_need_cooldown"),
      optional_field<&E::faction>("faction"),
      optional_field<&E::faction_goals>("faction_goals"),
      optional_field<&E::faction_work_orders>("faction_work_orders"),
      optional_field<&E::planner_state>("planner_state"),
      optional_field<&E::faction_member>("faction_member")};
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

}  // namespace ormela::persistence
