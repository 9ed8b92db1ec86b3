#pragma once

#include <utility>
#include <variant>

#include "commands/command_context.hpp"
#include "colony/init.hpp"

namespace ormela::server::commands {

// Answers a world operation whose success sends nothing: its refusal goes back to the requesting
// connection as `Error` with the operation's text; its effects reach the clients with the tick's
// broadcast of changes.
template <class T>
void reply_refusal_only(const CommandContext& ctx, world::OrRefused<T>&& result) {
  if (auto* refused = std::get_if<world::Refused>(&result)) ctx.refuse(std::move(refused->message));
}

}  // namespace ormela::server::commands
