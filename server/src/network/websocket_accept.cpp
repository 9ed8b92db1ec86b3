/*
 * Runs the server handshake and returns its error code as a value; `as_tuple` keeps a failure from
 * being thrown.
 */
#include "network/websocket_accept.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ormela::server::network {

boost::asio::awaitable<boost::system::error_code> accept_websocket(WebSocket& ws) {
  auto [ec] = co_await ws.async_accept(boost::asio::as_tuple(boost::asio::use_awaitable));
  co_return ec;
}

}  // namespace ormela::server::network
