#pragma once

// The JSON forms of the enumerations inside the components a snapshot saves. The components and
// the records inside them are saved by their field tables (components.hpp), through the record
// codec; every key is required unless the table marks how it may be missing.

#include <array>
#include <string_view>

#include "components.hpp"
#include "world/persistence/record_codec.hpp"

namespace ormela::world::persistence {

// ---- Enumerations ---------------------------------------------------------------------------------

template <>
struct EnumNames<TileKind> {
  static constexpr const auto& names = kTileKindNames;
};

template <>
struct EnumNames<DesignationKind> {
  static constexpr const auto& names = kDesignationKindNames;
};

template <>
struct EnumNames<CombatDisposition> {
  static constexpr const auto& names = kCombatDispositionNames;
};

template <>
struct EnumNames<ZoneType> {
  static constexpr const auto& names = kZoneTypeNames;
};

// Pending, Active and Done as their names; Blocked as an object holding its reason.
template <>
struct Json<WorkOrderStatus> {
  using Kind = WorkOrderStatus::Kind;
  static inline const std::array names{as_str(Kind::Pending), as_str(Kind::Active), as_str(Kind::Done),
                                       as_str(Kind::Blocked)};
  static constexpr std::array kShapes{VariantShape::Unit, VariantShape::Unit, VariantShape::Unit,
                                      VariantShape::Newtype};

  static void read(JsonReader& r, WorkOrderStatus& v) {
    const VariantTag tag = read_variant_tag(r, names, kShapes);
    v = WorkOrderStatus{static_cast<Kind>(tag.index), {}};
    if (!tag.keyed) return;
    if (v.kind == Kind::Blocked) {
      Json<std::string>::read(r, v.reason);
    } else {
      read_unit_body(r);
    }
    end_keyed_variant(r);
  }
  static void write(JsonWriter& w, const WorkOrderStatus& v) {
    if (v.kind != Kind::Blocked) {
      w.string(names[static_cast<std::size_t>(v.kind)]);
      return;
    }
    w.raw('{');
    w.key(names[static_cast<std::size_t>(Kind::Blocked)]);
    w.string(v.reason);
    w.raw('}');
  }
};

}  // namespace ormela::world::persistence
