#pragma once

// The event payload records that carry the records of a pawn's work (job offers, tasks, attack
// targets), beside the world's own event vocabulary. Behaviour handlers include this header.

#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "world/job_model.hpp"
#include "world/events.hpp"

namespace ormela::world {

struct IdleOffer {
  JobData data;
  std::optional<std::string_view> work_category;  // the work preference weighing this offer, or none
  std::uint32_t priority = 0;
  JobType job_type = JobType::Wander;
};

struct GetJobOffersData {
  std::vector<IdleOffer> offers;
};

struct FindAttackableResult {
  std::optional<NearestTarget> target;
  std::unordered_set<Entity> excluded;
};

struct WorkTaskCompletedData {
  Task task;
};
struct ActiveTaskStartedData {
  Task task;
};
struct ActiveTaskEndedData {
  Task task;
};

template <>
struct IsPayloadRecord<GetJobOffersData> : std::true_type {};
template <>
struct IsPayloadRecord<FindAttackableResult> : std::true_type {};
template <>
struct IsPayloadRecord<WorkTaskCompletedData> : std::true_type {};
template <>
struct IsPayloadRecord<ActiveTaskStartedData> : std::true_type {};
template <>
struct IsPayloadRecord<ActiveTaskEndedData> : std::true_type {};

}  // namespace ormela::world
