#pragma once

// The WebSocket session of the server's wire codec. Its coroutines are instantiated once each, in
// their own file, instead of in every file that starts a session: they are the costliest code of
// the server to compile, and one file holding them all would be the longest step of a build. The
// session (handshake to departure) is in wire_session.cpp, its reader in wire_reader.cpp and its
// writer in wire_writer.cpp; the handshake itself is websocket_accept.cpp.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "network/connection.hpp"
#include "network/wire_codec.hpp"

namespace ormela::server::network {

extern template boost::asio::awaitable<void> handle_connection<WireCodec>(
    boost::asio::ip::tcp::socket socket, boost::asio::ip::tcp::endpoint peer,
    std::shared_ptr<CommandQueueOf<WireCodec>> commands, std::uint64_t conn_id, ConnectionSettings settings);

extern template boost::asio::awaitable<void> read_messages<WireCodec>(std::shared_ptr<WebSocket> ws,
                                                                      std::shared_ptr<CommandQueueOf<WireCodec>> commands,
                                                                      std::uint64_t conn_id, std::string conn_label);

extern template boost::asio::awaitable<void> writer_loop<WireCodec::Outbound>(
    std::shared_ptr<WebSocket> ws, std::shared_ptr<OutQueue<WireCodec::Outbound>> outgoing,
    std::chrono::steady_clock::duration write_timeout);

}  // namespace ormela::server::network
