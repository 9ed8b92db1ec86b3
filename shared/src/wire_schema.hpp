#pragma once

// Everything the protocol reference generator reads: the names of the enums and unions that travel
// by name, and, through the headers it includes, the field table of every record and message. Each
// table sits beside its struct and is the one description of it: the components' and the entity
// record's (components.hpp, serialized_entity.hpp) and the server messages' (messages.hpp) drive
// the MessagePack writer, the client messages' (client_messages.hpp) drive the decoder.

#include <array>
#include <string_view>
#include <tuple>

#include "client_messages.hpp"
#include "components.hpp"
#include "messages.hpp"
#include "serialized_entity.hpp"

namespace ormela {

// ---- Enums and unions sent by name ---------------------------------------------------------------

// `name`: the enum's name in the reference; `names`: its variant names by value.
template <class E>
struct EnumSchema;

template <>
struct EnumSchema<TileKind> {
  static constexpr std::string_view name = "TileKind";
  static constexpr const auto& names = kTileKindNames;
};

template <>
struct EnumSchema<ZoneType> {
  static constexpr std::string_view name = "ZoneType";
  static constexpr const auto& names = kZoneTypeNames;
};

template <>
struct EnumSchema<DesignationKind> {
  static constexpr std::string_view name = "DesignationKind";
  static constexpr const auto& names = kDesignationKindNames;
};

template <>
struct EnumSchema<CombatDisposition> {
  static constexpr std::string_view name = "CombatDisposition";
  static constexpr const auto& names = kCombatDispositionNames;
};

template <>
struct EnumSchema<PortalStatus> {
  static constexpr std::string_view name = "PortalStatus";
  static constexpr const auto& names = kPortalStatusNames;
};

template <class E>
concept SchemaEnum = requires { EnumSchema<E>::names; };

// A std::variant sent as one of its alternatives: an alternative without fields is its bare name,
// a newtype alternative (`kNewtype`) a one-entry map from its name to its one value, any other a
// one-entry map from its name to the array of its fields.
template <class U>
struct UnionSchema;

template <>
struct UnionSchema<DeltaKind> {
  static constexpr std::string_view name = "DeltaKind";
};

template <>
struct UnionSchema<ServerMessage> {
  static constexpr std::string_view name = "ServerMessage";
};

template <>
struct UnionSchema<ClientMessage> {
  static constexpr std::string_view name = "ClientMessage";
};

template <class U>
concept SchemaUnion = requires { UnionSchema<U>::name; };

}  // namespace ormela
