#pragma once

// World events: the 15 kinds, their payload records and the handler table. An event is raised for
// one entity with a payload; every handler registered for its kind is called in registration
// order and answers by changing the world or filling in the payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "components.hpp"
#include "jobs/job_model.hpp"
#include "world/ecs.hpp"

namespace ormela::world {
class GameWorld;
}

namespace ormela::events {

using world::Entity;
using world::GameWorld;

enum class Event : std::uint8_t {
  on_create,
  on_destroy,
  needs_tick,
  get_job_offers,
  gather_sense_caps,
  get_skill_work_modifier,
  get_nearest_attackable_pawn,
  work_task_completed,
  active_task_started,
  active_task_ended,
  damage,
  death,
  consume_energy,
  recharge_energy,
  validate_interior_layout,
};

inline constexpr std::size_t kEventKindCount = 15;

// The row of the handler table.
constexpr std::size_t index(Event event) { return static_cast<std::size_t>(event); }
// The kind's display text (its name).
std::string_view as_str(Event event);

// ---- Payload records ----------------------------------------------------------------------------

struct NoData {};
struct DeathData {};

struct IdleOffer {
  jobs::JobData data;
  std::optional<std::string_view> work_category;  // the work preference weighing this offer, or none
  std::uint32_t priority = 0;
  jobs::JobType job_type = jobs::JobType::Wander;
};

struct GetJobOffersData {
  std::vector<IdleOffer> offers;
};

// What a pawn can see: a sight radius in tiles, or none for no sight.
struct SenseCaps {
  std::optional<std::uint32_t> sight;
};

struct GetSkillWorkModifierData {
  std::string_view skill;
  double modifier = 1.0;
};

struct FindAttackableResult {
  std::optional<jobs::NearestTarget> target;
  std::unordered_set<Entity> excluded;
};

struct WorkTaskCompletedData {
  jobs::Task task;
};
struct ActiveTaskStartedData {
  jobs::Task task;
};
struct ActiveTaskEndedData {
  jobs::Task task;
};

struct DamageData {
  double amount = 0.0;
  Entity source;
  bool interrupt = false;
};

struct ConsumeEnergyData {
  double amount = 0.0;
};
struct RechargeEnergyData {
  double amount = 0.0;
};

struct ValidateInteriorLayoutData {
  InteriorLayout layout;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool rejected = false;
};

template <class T>
concept PayloadRecord =
    std::is_same_v<T, NoData> || std::is_same_v<T, DeathData> || std::is_same_v<T, GetJobOffersData> ||
    std::is_same_v<T, SenseCaps> || std::is_same_v<T, GetSkillWorkModifierData> ||
    std::is_same_v<T, FindAttackableResult> || std::is_same_v<T, WorkTaskCompletedData> ||
    std::is_same_v<T, ActiveTaskStartedData> || std::is_same_v<T, ActiveTaskEndedData> ||
    std::is_same_v<T, DamageData> || std::is_same_v<T, ConsumeEnergyData> || std::is_same_v<T, RechargeEnergyData> ||
    std::is_same_v<T, ValidateInteriorLayoutData>;

namespace detail {
template <class T>
inline constexpr char payload_tag = 0;
}

// A payload handed to handlers: the raiser's record, with its type's identity. A handler asks for
// the record type it expects and gets nothing when the payload is of another type.
class Payload {
 public:
  template <PayloadRecord T>
  explicit Payload(T& record) : tag_(&detail::payload_tag<T>), record_(&record) {}

  template <PayloadRecord T>
  T* get_if() const {
    return tag_ == &detail::payload_tag<T> ? static_cast<T*>(record_) : nullptr;
  }

 private:
  const char* tag_;
  void* record_;
};

// A handler: a plain function taking the world, the entity and the payload.
using Handler = void (*)(GameWorld& world, Entity entity, Payload& payload);

struct HandlerEntry {
  std::string label;  // the behaviour that registered it; plays no part in dispatch
  Handler handler = nullptr;
};

// The handler table: one list per event kind, in registration order. Filled once at start-up.
class Events {
 public:
  Events() = default;

  void on(Event event, std::string label, Handler handler);
  std::size_t handler_count(Event event) const { return handlers[index(event)].size(); }
  // The i-th entry of the event's list; throws std::out_of_range past its end.
  const HandlerEntry& handler_at(Event event, std::size_t i) const { return handlers[index(event)].at(i); }

  std::array<std::vector<HandlerEntry>, kEventKindCount> handlers;
};

}  // namespace ormela::events
