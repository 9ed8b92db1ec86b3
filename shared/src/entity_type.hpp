#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace ormela {

// The name of an entity definition ("Workbench", "Log", ...). Compares and hashes as its text, so
// it serves as a map key; on the wire and in saves it is the bare string.
class EntityType {
 public:
  EntityType() = default;
  explicit EntityType(std::string name) : name_(std::move(name)) {}
  explicit EntityType(std::string_view name) : name_(name) {}
  explicit EntityType(const char* name) : name_(name) {}

  std::string_view as_str() const { return name_; }
  const std::string& str() const { return name_; }

  friend bool operator==(const EntityType&, const EntityType&) = default;
  friend auto operator<=>(const EntityType&, const EntityType&) = default;
  friend bool operator==(const EntityType& a, std::string_view b) { return a.name_ == b; }

 private:
  std::string name_;
};

// Writes the name unchanged (no width or fill is applied).
std::ostream& operator<<(std::ostream& out, const EntityType& type);

}  // namespace ormela

template <>
struct std::hash<ormela::EntityType> {
  std::size_t operator()(const ormela::EntityType& t) const noexcept {
    return std::hash<std::string_view>{}(t.as_str());
  }
};
