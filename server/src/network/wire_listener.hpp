#pragma once

// Serving the game's protocol on a listening socket: the accept loop of the wire codec, started
// from here so that the files that start the server never instantiate the WebSocket coroutines.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <exception>
#include <functional>
#include <memory>

#include "network/connection_settings.hpp"
#include "network/wire_codec.hpp"

namespace ormela::server::network {

// Called once with the accept loop's failure (none when it ended without one).
using AcceptLoopEnd = std::function<void(std::exception_ptr)>;

// Spawns the accept loop of the wire codec on `executor`: every connection accepted on `acceptor`
// sends its commands to `commands`. `on_end` is called when the loop ends, after the listener is
// closed or on a failure.
void start_wire_accept_loop(const boost::asio::any_io_executor& executor, boost::asio::ip::tcp::acceptor& acceptor,
                            std::shared_ptr<GameCommandQueue> commands, ConnectionSettings settings,
                            AcceptLoopEnd on_end);

}  // namespace ormela::server::network
