#include <string>
#include <variant>

#include "commands/handlers.hpp"
#include "commands/world_operations.hpp"
#include "utils/log.hpp"

namespace ormela::server::commands {
namespace {

// How many colonists fit on the colonists' row of a new island.
constexpr std::size_t kMaxColonists = 18;

}  // namespace

void handle(CommandContext& ctx, client::CheckPlayer&&) {
  if (!ctx.player) {
    ctx.refuse(std::string(kNotConnected));
    return;
  }
  std::optional<std::string> area = find_home_area(ctx.world, *ctx.player);
  const bool is_new = !area.has_value();
  log_line("[game] CheckPlayer '" + log_safe(*ctx.player) + "': is_new=" + (is_new ? "true" : "false"));
  ctx.reply(server_msg::PlayerStatus{is_new, std::move(area)});
}

void handle(CommandContext& ctx, client::InitializeNewPlayer&& message) {
  if (!ctx.player) {
    ctx.refuse(std::string(kNotConnected));
    return;
  }
  if (message.colonists.size() > kMaxColonists) {
    ctx.refuse("Too many colonists (at most " + std::to_string(kMaxColonists) + ")");
    return;
  }
  auto outcome = initialize_player(ctx.world, *ctx.player, message.island_name, message.colonists);
  if (auto* refusal = std::get_if<Refusal>(&outcome)) {
    ctx.refuse(std::move(refusal->text));
  } else {
    ctx.reply(server_msg::PlayerInitialized{std::move(std::get<std::string>(outcome))});
  }
}

}  // namespace ormela::server::commands
