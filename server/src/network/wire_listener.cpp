/*
 * Spawns the wire codec's accept loop and returns without waiting for it to end. The loop uses the
 * caller's `acceptor` itself, so that must outlive it.
 */
#include "network/wire_listener.hpp"

#include <boost/asio/co_spawn.hpp>

#include <utility>

#include "network/listener.hpp"
#include "network/wire_session.hpp"

namespace ormela::server::network {

void start_wire_accept_loop(const boost::asio::any_io_executor& executor, boost::asio::ip::tcp::acceptor& acceptor,
                            std::shared_ptr<GameCommandQueue> commands, ConnectionSettings settings,
                            AcceptLoopEnd on_end) {
  boost::asio::co_spawn(executor, accept_loop<WireCodec>(acceptor, std::move(commands), settings), std::move(on_end));
}

}  // namespace ormela::server::network
