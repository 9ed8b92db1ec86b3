#pragma once

// The server's listening socket: binding it, and the address text the start-up log shows.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace ormela::server::network {

// "0.0.0.0:{port}": the listening address text, all IPv4 interfaces.
std::string listen_address_text(std::uint16_t port);

// Opens a TCP listener on all IPv4 interfaces at `port` (0 picks a free port). Throws FatalError
// "Failed to bind: ..." when the address cannot be bound.
boost::asio::ip::tcp::acceptor bind_listener(const boost::asio::any_io_executor& executor, std::uint16_t port);

}  // namespace ormela::server::network
