#include "network/listen_socket.hpp"

#include <boost/asio/socket_base.hpp>

#include <string>

#include "utils/fatal_error.hpp"

namespace ormela::server::network {
namespace {

[[noreturn]] void fail_bind(const boost::system::error_code& ec) {
  throw utils::FatalError("Failed to bind: " + ec.message() + " (os error " + std::to_string(ec.value()) + ")");
}

}  // namespace

std::string listen_address_text(std::uint16_t port) { return "0.0.0.0:" + std::to_string(port); }

boost::asio::ip::tcp::acceptor bind_listener(const boost::asio::any_io_executor& executor, std::uint16_t port) {
  using boost::asio::ip::tcp;
  tcp::acceptor acceptor(executor);
  const tcp::endpoint endpoint(tcp::v4(), port);
  boost::system::error_code ec;
  if (acceptor.open(endpoint.protocol(), ec); ec) fail_bind(ec);
  // Lets a restarted server bind while old connections linger in TIME_WAIT; a live listener on
  // the port still makes the bind fail.
  if (acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec); ec) fail_bind(ec);
  if (acceptor.bind(endpoint, ec); ec) fail_bind(ec);
  if (acceptor.listen(boost::asio::socket_base::max_listen_connections, ec); ec) fail_bind(ec);
  return acceptor;
}

}  // namespace ormela::server::network
