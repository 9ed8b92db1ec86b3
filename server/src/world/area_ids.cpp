/*
 * Numbers area names in order of first interning, with a map from name back to id.
 */
#include "world/area_ids.hpp"

namespace ormela::world {

AreaId AreaIds::intern(std::string_view area) {
  if (auto it = ids_.find(area); it != ids_.end()) return it->second;
  // Taken before the append, so it is the new name's index: 0, then 1.
  const auto id = static_cast<AreaId>(names_.size());
  names_.emplace_back(area);
  ids_.emplace(names_.back(), id);
  return id;
}

std::optional<AreaId> AreaIds::find(std::string_view area) const {
  auto it = ids_.find(area);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

}  // namespace ormela::world
