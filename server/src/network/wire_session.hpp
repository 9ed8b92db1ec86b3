#pragma once

// The WebSocket session of the server's wire codec. Its coroutines (the handshake, the reader and
// the writer) are instantiated once, in wire_session.cpp, instead of in every file that starts a
// session: they are the costliest code of the server to compile.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

#include "network/connection.hpp"
#include "network/wire_codec.hpp"

namespace ormela::net {

extern template boost::asio::awaitable<void> handle_connection<WireCodec>(
    boost::asio::ip::tcp::socket socket, boost::asio::ip::tcp::endpoint peer,
    std::shared_ptr<CommandQueueOf<WireCodec>> commands, std::uint64_t conn_id, ConnectionSettings settings);

}  // namespace ormela::net
