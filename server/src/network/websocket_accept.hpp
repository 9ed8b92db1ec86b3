#pragma once

// The WebSocket stream of a connection, and its server handshake. The handshake does not depend on
// the connection's codec, so it is compiled once, in websocket_accept.cpp: it carries the whole
// HTTP upgrade machinery of the socket library.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/system/error_code.hpp>

namespace ormela::server::network {

using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// Reads the client's upgrade request and answers it; the error of the handshake, none on success.
boost::asio::awaitable<boost::system::error_code> accept_websocket(WebSocket& ws);

}  // namespace ormela::server::network
