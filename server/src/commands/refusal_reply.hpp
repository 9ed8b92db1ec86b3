#pragma once

#include <optional>
#include <utility>

#include "commands/command_context.hpp"
#include "world/result.hpp"

namespace ormela::server::commands {

// Answers a world operation whose success sends nothing: its refusal goes back to the requesting
// connection as `Error` with the operation's text; its effects reach the clients with the tick's
// broadcast of changes.
template <class T>
void reply_refusal_only(const CommandContext& ctx, world::Result<T>&& result) {
  if (!result) ctx.refuse(std::move(result).refusal().message);
}

// Answers the refusal of an operation whose value the command goes on with; the value, or none
// once the refusal has been sent.
template <class T>
std::optional<T> value_or_reply_refusal(const CommandContext& ctx, world::Result<T>&& result) {
  if (!result) {
    ctx.refuse(std::move(result).refusal().message);
    return std::nullopt;
  }
  return std::move(result).value();
}

}  // namespace ormela::server::commands
