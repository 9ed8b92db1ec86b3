#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/command_queue.hpp"
#include "network/connection_command.hpp"
#include "network/out_queue.hpp"
#include "network/task_report.hpp"
#include "utils/log.hpp"

namespace ormela::net {

// A client has this long to complete the WebSocket opening handshake.
inline constexpr std::chrono::seconds kHandshakeTimeout{30};
// A client message larger than this ends its connection.
inline constexpr std::size_t kMaxClientMessageBytes = 1024 * 1024;

struct ConnectionSettings {
  std::chrono::steady_clock::duration handshake_timeout = kHandshakeTimeout;
  std::size_t max_message_bytes = kMaxClientMessageBytes;
};

using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// "address:port" of a peer, as the connection log lines show it.
std::string peer_text(const boost::asio::ip::tcp::endpoint& peer);

// The connection tasks are written against a codec that turns the bytes of one binary message into
// an inbound message and an outbound message into bytes:
//   using Inbound = ...; using Outbound = ...;
//   static std::optional<Inbound> decode(std::span<const std::uint8_t> bytes, std::string& error);
//   static std::optional<std::vector<std::uint8_t>> encode(const Outbound& message, std::string& error);
//   static std::string debug_text(const Inbound& message);
template <class Codec>
using CommandOf = typename ConnectionCommand<typename Codec::Inbound, typename Codec::Outbound>::Variant;

template <class Codec>
using CommandQueueOf = CommandQueue<CommandOf<Codec>>;

// The writer task: writes each queued message as one binary WebSocket message until the queue is
// closed and drained, or until a write fails. It never sends a close of its own.
template <class Codec>
boost::asio::awaitable<void> writer_loop(std::shared_ptr<WebSocket> ws,
                                         std::shared_ptr<OutQueue<typename Codec::Outbound>> outgoing) {
  for (;;) {
    std::optional<typename OutQueue<typename Codec::Outbound>::Item> item = co_await outgoing->pop();
    if (!item) break;
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = Codec::encode(**item, error);
    if (!bytes) {
      log_line("[writer] serialize error: " + error);
      continue;
    }
    auto [ec, written] =
        co_await ws->async_write(boost::asio::buffer(*bytes), boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) break;
  }
  outgoing->close_receiver();
}

// The reader task of one accepted socket: the WebSocket handshake, then Register, one Message per
// binary message that decodes, and Unregister at the end. Text and control messages are dropped;
// a message that does not decode is logged and dropped, and the connection stays open. Both tasks
// of a connection run on the socket's executor, which must be a strand.
template <class Codec>
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket,
                                               boost::asio::ip::tcp::endpoint peer,
                                               std::shared_ptr<CommandQueueOf<Codec>> commands,
                                               std::uint64_t conn_id, ConnectionSettings settings) {
  namespace websocket = boost::beast::websocket;
  using Command = ConnectionCommand<typename Codec::Inbound, typename Codec::Outbound>;
  const std::string peer_name = peer_text(peer);

  boost::system::error_code ignored;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  auto ws = std::make_shared<WebSocket>(std::move(socket));
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = settings.handshake_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws->set_option(timeouts);
  ws->read_message_max(settings.max_message_bytes);

  if (auto [ec] = co_await ws->async_accept(boost::asio::as_tuple(boost::asio::use_awaitable)); ec) {
    log_line("[" + peer_name + "] WS handshake failed: " + ec.message());
    co_return;
  }
  log_line("[" + peer_name + "] conn_id=" + std::to_string(conn_id) + " connected");
  ws->binary(true);

  auto outgoing = std::make_shared<OutQueue<typename Codec::Outbound>>(ws->get_executor());
  // Commands are built as named values before they are handed to a coroutine: temporaries
  // inside a co_await expression are not reliably moved by the compiler.
  CommandOf<Codec> registration{typename Command::Register{conn_id, outgoing}};
  if (!co_await commands->send(std::move(registration))) {
    outgoing->close_sender();  // nobody will ever put a message in
  }
  boost::asio::co_spawn(ws->get_executor(), writer_loop<Codec>(ws, outgoing),
                        report_task_end("[conn " + std::to_string(conn_id) + "] writer"));

  boost::beast::flat_buffer buffer;
  for (;;) {
    auto [ec, size] = co_await ws->async_read(buffer, boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec == websocket::error::closed) break;
    if (ec) {
      log_line("[conn " + std::to_string(conn_id) + "] read error: " + ec.message());
      break;
    }
    if (ws->got_binary()) {
      const auto data = buffer.cdata();
      const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
      std::string error;
      std::optional<typename Codec::Inbound> message = Codec::decode(bytes, error);
      if (message) {
        log_line("[conn " + std::to_string(conn_id) + "] " + Codec::debug_text(*message));
        buffer.consume(buffer.size());
        CommandOf<Codec> request{typename Command::Message{std::move(*message), conn_id}};
        co_await commands->send(std::move(request));
      } else {
        log_line("[conn " + std::to_string(conn_id) + "] decode error: " + error + " (" +
                 std::to_string(bytes.size()) + " bytes)");
      }
    }
    buffer.consume(buffer.size());
  }

  CommandOf<Codec> departure{typename Command::Unregister{conn_id}};
  co_await commands->send(std::move(departure));
  log_line("[" + peer_name + "] conn_id=" + std::to_string(conn_id) + " disconnected");
}

}  // namespace ormela::net
