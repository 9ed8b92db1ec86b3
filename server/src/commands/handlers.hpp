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
void handle(CommandContext& ctx, client::DebugSpawnGoblin&& message);
void handle(CommandContext& ctx, client::DebugSpawnFaction&& message);

// Faction goal commands.
void handle(CommandContext& ctx, client::AddFactionGoal&& message);
void handle(CommandContext& ctx, client::GetMyFactionGoals&& message);
void handle(CommandContext& ctx, client::RemoveFactionGoal&& message);

// Portal commands.
void handle(CommandContext& ctx, client::ListAvailablePortals&& message);
void handle(CommandContext& ctx, client::OfferPortalLink&& message);
void handle(CommandContext& ctx, client::CancelPortalOffer&& message);
void handle(CommandContext& ctx, client::AcceptPortalLink&& message);
void handle(CommandContext& ctx, client::RejectPortalLink&& message);
void handle(CommandContext& ctx, client::BreakPortalLink&& message);
void handle(CommandContext& ctx, client::SetPortalOpen&& message);

// Messages whose world operations the server does not provide yet. Each answers the client with
// "Not implemented yet", so no request goes unanswered.
template <class M, class... Ms>
inline constexpr bool is_one_of = (std::is_same_v<M, Ms> || ...);

template <class M>
inline constexpr bool kAwaitsWorldOperation =
    is_one_of<M, client::Move, client::CreateDesignation, client::TagLeisure, client::UntagLeisure,
              client::CreateZone, client::CreateConstruction, client::CancelConstruction, client::CreatePlanting,
              client::CancelPlanting, client::GetBuildables, client::GetPlantables, client::GetMyColonists,
              client::QueueRecipe, client::GetRecipes, client::SetWorkPreferences, client::UpdateWorkshopRadius,
              client::RemoveZone, client::SaveGame, client::ResumeSuspendedWork>;

template <class M>
  requires kAwaitsWorldOperation<M>
void handle(CommandContext& ctx, M&&) {
  ctx.refuse_not_implemented();
}

}  // namespace ormela::server::commands
