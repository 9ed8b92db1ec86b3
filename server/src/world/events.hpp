#pragma once

// World events: the 15 kinds, the payload records the world core knows, the typed payload handle
// and the handler table. An event is raised for one entity with a payload; every handler
// registered for its kind is called in registration order and answers by changing the world or
// filling in the payload. Payload records that carry job records are declared beside the job model, in
// world/job_events.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "components.hpp"
#include "world/ecs.hpp"

namespace ormela::world {

class GameWorld;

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

// What a pawn can see: a sight radius in tiles, or none for no sight.
struct SenseCaps {
  std::optional<std::uint32_t> sight;
};

struct GetSkillWorkModifierData {
  std::string_view skill;
  double modifier = 1.0;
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

// Whether T is one of the payload records. Each record opts in where it is declared, so the
// handler table never takes a payload type nobody declared one.
template <class T>
struct IsPayloadRecord : std::false_type {};

template <class T>
concept PayloadRecord = IsPayloadRecord<T>::value;

template <>
struct IsPayloadRecord<NoData> : std::true_type {};
template <>
struct IsPayloadRecord<DeathData> : std::true_type {};
template <>
struct IsPayloadRecord<SenseCaps> : std::true_type {};
template <>
struct IsPayloadRecord<GetSkillWorkModifierData> : std::true_type {};
template <>
struct IsPayloadRecord<DamageData> : std::true_type {};
template <>
struct IsPayloadRecord<ConsumeEnergyData> : std::true_type {};
template <>
struct IsPayloadRecord<RechargeEnergyData> : std::true_type {};
template <>
struct IsPayloadRecord<ValidateInteriorLayoutData> : std::true_type {};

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

}  // namespace ormela::world
