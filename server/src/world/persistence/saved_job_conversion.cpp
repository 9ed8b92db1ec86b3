#include "world/persistence/saved_job_conversion.hpp"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace ormela::world::persistence {
namespace {

// Resolves the id of a job's or task's target. The empty id stands for an entity that had no id
// when the snapshot was taken, so it names nothing, whatever entity may carry it now.
std::optional<world::Entity> resolve_target(const std::string& id, const EntityOfId& entity_of) {
  if (id.empty()) return std::nullopt;
  return entity_of(id);
}

// The member pointer of the I-th listed field of a record.
template <class T, std::size_t I>
inline constexpr auto kListedMemberOf = std::tuple_element_t<I, decltype(T::fields())>::kMember;

template <class T>
inline constexpr std::size_t kListedFieldCount = std::tuple_size_v<decltype(T::fields())>;

// A live record as saved: each entity field by its id (the empty string for one without an id),
// every other field as it is.
template <class Live>
world::SavedForm<Live> to_saved(const Live& live, const IdOfEntity& id_of) {
  using Saved = world::SavedForm<Live>;
  if constexpr (std::is_same_v<Saved, Live>) {
    return live;
  } else {
    Saved saved;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      const auto one = [&](auto& out, const auto& in) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(in)>, world::Entity>) {
          out = id_of(in).value_or(std::string());
        } else {
          out = in;
        }
      };
      (one(saved.*kListedMemberOf<Saved, I>, live.*kListedMemberOf<Live, I>), ...);
    }(std::make_index_sequence<kListedFieldCount<Live>>{});
    return saved;
  }
}

// A saved record made live, or nothing when an entity id it carries does not resolve.
template <class Live>
std::optional<Live> to_live(const world::SavedForm<Live>& saved, const EntityOfId& entity_of) {
  using Saved = world::SavedForm<Live>;
  if constexpr (std::is_same_v<Saved, Live>) {
    return saved;
  } else {
    Live live;
    const bool resolved = [&]<std::size_t... I>(std::index_sequence<I...>) {
      const auto one = [&](auto& out, const auto& in) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(out)>, world::Entity>) {
          const auto e = resolve_target(in, entity_of);
          if (!e) return false;
          out = *e;
        } else {
          out = in;
        }
        return true;
      };
      return (one(live.*kListedMemberOf<Live, I>, saved.*kListedMemberOf<Saved, I>) && ...);
    }(std::make_index_sequence<kListedFieldCount<Live>>{});
    if (!resolved) return std::nullopt;
    return live;
  }
}

// The index of T among a variant's alternatives.
template <class T, class Variant>
struct IndexOf;
template <class T, class... Ts>
struct IndexOf<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};

// A whole variant, alternative by alternative; a record without fields (job_data::None) is copied.
template <class Live>
concept HasFields = requires { Live::fields(); };

template <class SavedVariant, class LiveVariant>
SavedVariant variant_to_saved(const LiveVariant& live, const IdOfEntity& id_of) {
  return std::visit(
      [&](const auto& alternative) -> SavedVariant {
        using Live = std::remove_cvref_t<decltype(alternative)>;
        if constexpr (HasFields<Live>) {
          return to_saved(alternative, id_of);
        } else {
          return alternative;
        }
      },
      live);
}

template <class LiveVariant, class SavedVariant>
std::optional<LiveVariant> variant_to_live(const SavedVariant& saved, const EntityOfId& entity_of) {
  return std::visit(
      [&](const auto& alternative) -> std::optional<LiveVariant> {
        using Saved = std::remove_cvref_t<decltype(alternative)>;
        constexpr std::size_t kIndex = IndexOf<Saved, SavedVariant>::value;
        using Live = std::variant_alternative_t<kIndex, LiveVariant>;
        if constexpr (HasFields<Live>) {
          auto live = to_live<Live>(alternative, entity_of);
          if (!live) return std::nullopt;
          return LiveVariant(std::in_place_index<kIndex>, std::move(*live));
        } else {
          return LiveVariant(std::in_place_index<kIndex>, alternative);
        }
      },
      saved);
}

}  // namespace

SavedJobData job_data_to_saved(const world::JobData& data, const IdOfEntity& id_of) {
  return variant_to_saved<SavedJobData>(data, id_of);
}

SavedTask task_to_saved(const world::Task& task, const IdOfEntity& id_of) {
  return variant_to_saved<SavedTask>(task, id_of);
}

SavedJob job_to_saved(const world::Job& job, const IdOfEntity& id_of) {
  SavedJob saved{job.kind, job.state, job_data_to_saved(job.data, id_of), {}};
  saved.exclude.reserve(job.exclude.size());
  for (const world::Entity e : job.exclude) {
    if (auto id = id_of(e)) saved.exclude.push_back(std::move(*id));
  }
  return saved;
}

SavedActiveTask active_task_to_saved(const world::ActiveTask& active, const IdOfEntity& id_of) {
  return {task_to_saved(active.task, id_of), active.elapsed};
}

std::optional<world::JobData> saved_to_job_data(const SavedJobData& data, const EntityOfId& entity_of) {
  return variant_to_live<world::JobData>(data, entity_of);
}

std::optional<world::Task> saved_to_task(const SavedTask& task, const EntityOfId& entity_of) {
  return variant_to_live<world::Task>(task, entity_of);
}

std::optional<world::Job> saved_to_job(const SavedJob& job, const EntityOfId& entity_of) {
  auto data = saved_to_job_data(job.data, entity_of);
  if (!data) return std::nullopt;
  world::Job live{job.kind, job.state, std::move(*data), {}};
  for (const std::string& id : job.exclude) {
    if (const auto e = entity_of(id)) live.exclude.insert(*e);
  }
  return live;
}

std::optional<world::ActiveTask> saved_to_active_task(const SavedActiveTask& active,
                                                     const EntityOfId& entity_of) {
  auto task = saved_to_task(active.task, entity_of);
  if (!task) return std::nullopt;
  return world::ActiveTask{std::move(*task), active.ticks};
}

}  // namespace ormela::world::persistence
