/*
 * Formats a peer's endpoint numerically, with no name lookup.
 */
#include "network/connection.hpp"

namespace ormela::server::network {

std::string peer_text(const boost::asio::ip::tcp::endpoint& peer) {
  const boost::asio::ip::address address = peer.address();
  const std::string port = std::to_string(peer.port());
  // IPv6 text itself contains colons, so brackets set the port apart: [::1]:80.
  if (address.is_v6()) return "[" + address.to_string() + "]:" + port;
  return address.to_string() + ":" + port;
}

}  // namespace ormela::server::network
