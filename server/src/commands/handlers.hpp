/*
 * Declares the `handle` overloads that carry out client messages. process_message visits the
 * message variant, and overload resolution picks the handler from the body's type, so a new body
 * needs its own overload here. A handler takes the body as an rvalue and may move strings out of
 * it. It returns nothing: refusals and answers go out through the context.
 */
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
// Needs a connected player. The colonist count, the island name and then the colonists' names are
// checked before the world is touched.
void handle(CommandContext& ctx, client::InitializeNewPlayer&& message);

// Map commands.
void handle(CommandContext& ctx, client::RenameOwnedMap&& message);

// Saving the world.
void handle(CommandContext& ctx, client::SaveGame&& message);

// Debug commands.
void handle(CommandContext& ctx, client::GetDebugWorldMeta&& message);
// An empty area id falls back to the connection's first room, then to `map_0`.
void handle(CommandContext& ctx, client::DebugSpawnGoblin&& message);
// An empty faction id becomes `npc:bandits` and a colonist count of 0 becomes 3. On success the
// connection also joins the room of the area spawned.
void handle(CommandContext& ctx, client::DebugSpawnFaction&& message);

// Faction goal commands.
void handle(CommandContext& ctx, client::AddFactionGoal&& message);
// Before Connect this is answered with the reply's default list, not with a refusal.
void handle(CommandContext& ctx, client::GetMyFactionGoals&& message);
void handle(CommandContext& ctx, client::RemoveFactionGoal&& message);

// Portal commands.
void handle(CommandContext& ctx, client::ListAvailablePortals&& message);
void handle(CommandContext& ctx, client::OfferPortalLink&& message);
// Takes `from_portal_id` alone, where accepting and rejecting also need `my_portal_id`.
void handle(CommandContext& ctx, client::CancelPortalOffer&& message);
void handle(CommandContext& ctx, client::AcceptPortalLink&& message);
void handle(CommandContext& ctx, client::RejectPortalLink&& message);
void handle(CommandContext& ctx, client::BreakPortalLink&& message);
// Carries the wanted state in `is_open`, so the request is not a toggle.
void handle(CommandContext& ctx, client::SetPortalOpen&& message);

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

}  // namespace ormela::server::commands
