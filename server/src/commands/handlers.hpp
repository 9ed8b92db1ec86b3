#pragma once

#include <type_traits>
#include <variant>

#include "client_messages.hpp"
#include "commands/command_context.hpp"

namespace ormela::server::commands {

// Connection commands.
void handle(CommandContext& ctx, client::Connect&& message);
void handle(CommandContext& ctx, client::Ping&& message);

// View commands.
void handle(CommandContext& ctx, client::SubscribeToArea&& message);
void handle(CommandContext& ctx, client::UnsubscribeFromArea&& message);
void handle(CommandContext& ctx, client::FetchAreaState&& message);
void handle(CommandContext& ctx, client::GoToArea&& message);

// Player commands.
void handle(CommandContext& ctx, client::CheckPlayer&& message);
void handle(CommandContext& ctx, client::InitializeNewPlayer&& message);

// Map commands.
void handle(CommandContext& ctx, client::RenameOwnedMap&& message);

// Debug commands.
void handle(CommandContext& ctx, client::GetDebugWorldMeta&& message);

// Building commands and the catalogues that go with them.
void handle(CommandContext& ctx, client::CreateZone&& message);
void handle(CommandContext& ctx, client::CreateConstruction&& message);
void handle(CommandContext& ctx, client::CancelConstruction&& message);
void handle(CommandContext& ctx, client::CreatePlanting&& message);
void handle(CommandContext& ctx, client::CancelPlanting&& message);
void handle(CommandContext& ctx, client::GetBuildables&& message);
void handle(CommandContext& ctx, client::GetPlantables&& message);
void handle(CommandContext& ctx, client::GetMyColonists&& message);
void handle(CommandContext& ctx, client::GetRecipes&& message);

// Colony orders about single entities.
void handle(CommandContext& ctx, client::Move&& message);
void handle(CommandContext& ctx, client::CreateDesignation&& message);
void handle(CommandContext& ctx, client::TagLeisure&& message);
void handle(CommandContext& ctx, client::UntagLeisure&& message);
void handle(CommandContext& ctx, client::QueueRecipe&& message);
void handle(CommandContext& ctx, client::SetWorkPreferences&& message);
void handle(CommandContext& ctx, client::UpdateWorkshopRadius&& message);
void handle(CommandContext& ctx, client::RemoveZone&& message);
void handle(CommandContext& ctx, client::ResumeSuspendedWork&& message);

// Messages whose world operations the server does not provide yet. Each answers the client with
// "Not implemented yet", so no request goes unanswered.
template <class M, class... Ms>
inline constexpr bool is_one_of = (std::is_same_v<M, Ms> || ...);

template <class M>
inline constexpr bool kAwaitsWorldOperation =
    is_one_of<M, client::DebugSpawnGoblin, client::DebugSpawnFaction, client::AddFactionGoal,
              client::GetMyFactionGoals, client::RemoveFactionGoal, client::ListAvailablePortals,
              client::OfferPortalLink, client::CancelPortalOffer, client::AcceptPortalLink,
              client::RejectPortalLink, client::BreakPortalLink, client::SetPortalOpen, client::SaveGame>;

template <class M>
  requires kAwaitsWorldOperation<M>
void handle(CommandContext& ctx, M&&) {
  ctx.refuse_not_implemented();
}

}  // namespace ormela::server::commands
