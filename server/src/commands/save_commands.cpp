#include "commands/handlers.hpp"
#include "commands/save_keeper.hpp"

namespace ormela::server::commands {

// The world as one snapshot text, written as a new file of the save folder named from the UTC
// time. Any failure, from a snapshot that could not be loaded again to a full disk, is answered
// to the requester alone and leaves the simulation running and earlier files whole. With the
// loop's save keeper the write happens off the loop and is spaced out; without one (a lone
// dispatch) the save is written before the call returns.
void handle(CommandContext& ctx, client::SaveGame&&) {
  if (ctx.save_keeper != nullptr) return ctx.save_keeper->request(ctx.conn_id, ctx.world, ctx.connections);
  SaveKeeper once(ctx.saves);
  once.request(ctx.conn_id, ctx.world, ctx.connections);
  once.finish(ctx.connections);
}

}  // namespace ormela::server::commands
