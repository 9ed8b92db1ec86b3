/*
 * Provides the compiled body of the connection coroutine that the header's `extern template`
 * promises to its users.
 */
#include "network/wire_session.hpp"

namespace ormela::server::network {

template boost::asio::awaitable<void> handle_connection<WireCodec>(
    boost::asio::ip::tcp::socket socket, boost::asio::ip::tcp::endpoint peer,
    std::shared_ptr<CommandQueueOf<WireCodec>> commands, std::uint64_t conn_id, ConnectionSettings settings);

}  // namespace ormela::server::network
