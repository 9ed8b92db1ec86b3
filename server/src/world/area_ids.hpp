#pragma once

// Small integer ids for area names. The world keys its indexes by these, so a lookup costs one
// string hash at the door and none inside; the names themselves stay what the wire, the maps and
// the log use. An id, once given, names its area for the life of the world.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/string_hash.hpp"

namespace ormela::world {

enum class AreaId : std::uint32_t {};

class AreaIds {
 public:
  // The id of the area, given now when the area has none yet.
  AreaId intern(std::string_view area);
  // The id of the area; none when no id was given to it.
  std::optional<AreaId> find(std::string_view area) const;
  // The name an id was given for.
  const std::string& name(AreaId id) const { return names_[static_cast<std::size_t>(id)]; }
  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, AreaId, StringHash, std::equal_to<>> ids_;
};

}  // namespace ormela::world
