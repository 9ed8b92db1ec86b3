#pragma once

// The JSON forms of the snapshot's own records: the document, maps, portal edges, the saved
// entity with its 56 keys, and saved jobs and tasks with their variants.

#include <array>
#include <optional>
#include <string_view>

#include "world/persistence/component_records.hpp"
#include "world/persistence/record_codec.hpp"
#include "world/persistence/saved_records.hpp"

namespace ormela::persistence {

// ---- Jobs -----------------------------------------------------------------------------------------

template <>
struct EnumNames<SavedJobType> {
  static constexpr std::array<std::string_view, 14> names{
      "Wander", "MoveCommand", "Eat",       "Sleep", "Leisure", "Harvest", "Chop",
      "Mine",   "Haul",        "Construct", "Plant", "Craft",   "Attack",  "Flee"};
};

template <>
struct UnitVariant<saved_job_data::None> {
  static constexpr std::string_view name = "None";
};

template <>
struct RecordTable<saved_job_data::MoveCommand> {
  using T = saved_job_data::MoveCommand;
  static constexpr std::string_view name = "variant SavedJobData::MoveCommand";
  static constexpr std::string_view variant = "MoveCommand";
  static constexpr std::array fields{field<&T::x>("x"), field<&T::y>("y"), field<&T::area_id>("area_id")};
};

template <>
struct RecordTable<saved_job_data::TargetEntity> {
  using T = saved_job_data::TargetEntity;
  static constexpr std::string_view name = "variant SavedJobData::TargetEntity";
  static constexpr std::string_view variant = "TargetEntity";
  static constexpr std::array fields{field<&T::entity>("entity")};
};

template <>
struct RecordTable<saved_job_data::Construction> {
  using T = saved_job_data::Construction;
  static constexpr std::string_view name = "variant SavedJobData::Construction";
  static constexpr std::string_view variant = "Construction";
  static constexpr std::array fields{field<&T::entity>("entity"), field<&T::needs>("needs")};
};

template <>
struct RecordTable<saved_job_data::Planting> {
  using T = saved_job_data::Planting;
  static constexpr std::string_view name = "variant SavedJobData::Planting";
  static constexpr std::string_view variant = "Planting";
  static constexpr std::array fields{field<&T::entity>("entity"), field<&T::needs>("needs")};
};

template <>
struct RecordTable<saved_job_data::CraftJob> {
  using T = saved_job_data::CraftJob;
  static constexpr std::string_view name = "variant SavedJobData::CraftJob";
  static constexpr std::string_view variant = "CraftJob";
  static constexpr std::array fields{field<&T::workshop>("workshop"), field<&T::recipe_id>("recipe_id")};
};

template <>
struct RecordTable<SavedJob> {
  static constexpr std::string_view name = "SavedJob";
  static constexpr std::array fields{field<&SavedJob::kind>("kind"), field<&SavedJob::state>("state"),
                                     field<&SavedJob::data>("data"),
                                     field<&SavedJob::exclude>("exclude", Presence::Defaulted)};
};

// ---- Tasks ----------------------------------------------------------------------------------------

template <>
struct RecordTable<saved_task::MoveTo> {
  using T = saved_task::MoveTo;
  static constexpr std::string_view name = "variant SavedTask::MoveTo";
  static constexpr std::string_view variant = "MoveTo";
  static constexpr std::array fields{field<&T::x>("x"), field<&T::y>("y"), field<&T::area>("area")};
};

template <>
struct RecordTable<saved_task::MoveToward> {
  using T = saved_task::MoveToward;
  static constexpr std::string_view name = "variant SavedTask::MoveToward";
  static constexpr std::string_view variant = "MoveToward";
  static constexpr std::array fields{field<&T::goal_x>("goal_x"), field<&T::goal_y>("goal_y"),
                                     field<&T::area>("area")};
};

template <>
struct RecordTable<saved_task::Wait> {
  using T = saved_task::Wait;
  static constexpr std::string_view name = "variant SavedTask::Wait";
  static constexpr std::string_view variant = "Wait";
  static constexpr std::array fields{field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::PickUp> {
  using T = saved_task::PickUp;
  static constexpr std::string_view name = "variant SavedTask::PickUp";
  static constexpr std::string_view variant = "PickUp";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::work_ticks>("work_ticks"),
                                     field<&T::max_take>("max_take", Presence::Defaulted)};
};

template <>
struct RecordTable<saved_task::Consume> {
  using T = saved_task::Consume;
  static constexpr std::string_view name = "variant SavedTask::Consume";
  static constexpr std::string_view variant = "Consume";
  static constexpr std::array fields{field<&T::target>("target"),
                                     field<&T::units>("units", Presence::Defaulted)};
};

template <>
struct RecordTable<saved_task::SleepAt> {
  using T = saved_task::SleepAt;
  static constexpr std::string_view name = "variant SavedTask::SleepAt";
  static constexpr std::string_view variant = "SleepAt";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Relax> {
  using T = saved_task::Relax;
  static constexpr std::string_view name = "variant SavedTask::Relax";
  static constexpr std::string_view variant = "Relax";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Harvest> {
  using T = saved_task::Harvest;
  static constexpr std::string_view name = "variant SavedTask::Harvest";
  static constexpr std::string_view variant = "Harvest";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Chop> {
  using T = saved_task::Chop;
  static constexpr std::string_view name = "variant SavedTask::Chop";
  static constexpr std::string_view variant = "Chop";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Mine> {
  using T = saved_task::Mine;
  static constexpr std::string_view name = "variant SavedTask::Mine";
  static constexpr std::string_view variant = "Mine";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Drop> {
  using T = saved_task::Drop;
  static constexpr std::string_view name = "variant SavedTask::Drop";
  static constexpr std::string_view variant = "Drop";
  static constexpr std::array fields{field<&T::work_ticks>("work_ticks")};
};

template <>
struct RecordTable<saved_task::Deliver> {
  using T = saved_task::Deliver;
  static constexpr std::string_view name = "variant SavedTask::Deliver";
  static constexpr std::string_view variant = "Deliver";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::work_ticks>("work_ticks")};
};

template <>
struct RecordTable<saved_task::Build> {
  using T = saved_task::Build;
  static constexpr std::string_view name = "variant SavedTask::Build";
  static constexpr std::string_view variant = "Build";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Plant> {
  using T = saved_task::Plant;
  static constexpr std::string_view name = "variant SavedTask::Plant";
  static constexpr std::string_view variant = "Plant";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::CraftWork> {
  using T = saved_task::CraftWork;
  static constexpr std::string_view name = "variant SavedTask::CraftWork";
  static constexpr std::string_view variant = "CraftWork";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
};

template <>
struct RecordTable<saved_task::Melee> {
  using T = saved_task::Melee;
  static constexpr std::string_view name = "variant SavedTask::Melee";
  static constexpr std::string_view variant = "Melee";
  static constexpr std::array fields{field<&T::target>("target"), field<&T::ticks>("ticks")};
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
