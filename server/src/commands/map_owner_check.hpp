#pragma once

// The requests a map's owner keeps to itself: those that lay work out on a map are refused with
// "Not your area" (orders/area_access.hpp) when another player or a computer faction owns it. The
// building area's handlers check the map exactly for the requests listed here, and the protocol
// reference (tools/protocol_doc) lists the refusal under each of them, so that the two cannot part.

#include <string_view>

#include "client_messages.hpp"
#include "commands/command_context.hpp"
#include "commands/refusal_reply.hpp"
#include "orders/area_access.hpp"

namespace ormela::server::commands {

template <class Request>
inline constexpr bool kRefusedOnAnothersMap = false;
// The map of the entity designated, which the designation order checks itself.
template <>
inline constexpr bool kRefusedOnAnothersMap<client::CreateDesignation> = true;
// The building area's map. RemoveFactionGoal is open there: a goal added before (a save may hold
// one) may still be taken back.
template <>
inline constexpr bool kRefusedOnAnothersMap<client::CreateZone> = true;
template <>
inline constexpr bool kRefusedOnAnothersMap<client::CreateConstruction> = true;
template <>
inline constexpr bool kRefusedOnAnothersMap<client::CreatePlanting> = true;
template <>
inline constexpr bool kRefusedOnAnothersMap<client::AddFactionGoal> = true;

// Refuses, and says so, when the request is listed above and another player or a computer faction
// owns the map of `area`.
template <class Request>
bool refuse_anothers_map(const CommandContext& ctx, std::string_view area) {
  if constexpr (kRefusedOnAnothersMap<Request>) {
    return !value_or_reply_refusal(ctx, orders::check_area_is_open_to(ctx.world, ctx.player_or_empty(), area));
  } else {
    return false;
  }
}

}  // namespace ormela::server::commands
