#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/command_queue.hpp"
#include "network/connection_command.hpp"
#include "network/connection_settings.hpp"
#include "network/out_queue.hpp"
#include "network/task_report.hpp"
#include "network/websocket_accept.hpp"
#include "utils/log.hpp"

namespace ormela::server::network {

// "address:port" of a peer, as the connection log lines show it.
std::string peer_text(const boost::asio::ip::tcp::endpoint& peer);

// Closes a connection's socket when one of its writes makes no progress for `timeout`. A timer
// per write, armed and cancelled around each one, would cost the socket threads a timer update
// and a wake-up per frame; this one timer is armed for the running write's deadline and, when it
// fires, either closes the socket (the write is still running), follows the write running now
// (its own deadline) or, with no write running, waits for the next write to arm it. Touched only
// on the connection's strand.
class WriteWatch : public std::enable_shared_from_this<WriteWatch> {
 public:
  WriteWatch(std::shared_ptr<WebSocket> ws, std::chrono::steady_clock::duration timeout)
      : ws_(std::move(ws)), timer_(ws_->get_executor()), timeout_(timeout) {}

  void write_started() {
    writing_ = true;
    started_at_ = std::chrono::steady_clock::now();
    if (!armed_) arm();
  }
  void write_finished() { writing_ = false; }
  // The writer has ended: the timer lets the socket go.
  void stop() {
    stopped_ = true;
    timer_.cancel();
  }

 private:
  void arm() {
    armed_ = true;
    timer_.expires_at(started_at_ + timeout_);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->on_timer(); });
  }
  void on_timer() {
    armed_ = false;
    if (stopped_ || !writing_) return;
    if (std::chrono::steady_clock::now() - started_at_ >= timeout_) {
      boost::beast::get_lowest_layer(*ws_).close();
      return;
    }
    arm();  // a later write than the one this deadline was set for
  }

  std::shared_ptr<WebSocket> ws_;
  boost::asio::steady_timer timer_;
  const std::chrono::steady_clock::duration timeout_;
  std::chrono::steady_clock::time_point started_at_{};
  bool writing_ = false;
  bool armed_ = false;
  bool stopped_ = false;
};

// The writer task: writes each queued frame as one binary WebSocket message until the queue is
// closed and drained, or until a write fails. A write that does not complete within
// `write_timeout` closes the socket, which also ends the reader (and so unregisters the
// connection). It never sends a close of its own.
template <class Message>
boost::asio::awaitable<void> writer_loop(std::shared_ptr<WebSocket> ws, std::shared_ptr<OutQueue<Message>> outgoing,
                                         std::chrono::steady_clock::duration write_timeout) {
  const auto watch = std::make_shared<WriteWatch>(ws, write_timeout);
  for (;;) {
    std::optional<Frame> item = co_await outgoing->pop();
    if (!item) break;
    if (!*item) continue;
    watch->write_started();
    auto [ec, written] =
        co_await ws->async_write(boost::asio::buffer(**item), boost::asio::as_tuple(boost::asio::use_awaitable));
    watch->write_finished();
    if (ec) break;
  }
  watch->stop();
  outgoing->close_receiver();
}

// A reader's buffer that grew past this for one large message is let go once the message is
// decoded, so a connection that sent one large request does not keep its room while it idles.
inline constexpr std::size_t kKeptReadBufferBytes = 64 * 1024;

// Empties a reader's buffer, and lets its memory go when one message made it large.
inline void release_large_buffer(boost::beast::flat_buffer& buffer) {
  buffer.consume(buffer.size());
  if (buffer.capacity() > kKeptReadBufferBytes) buffer.shrink_to_fit();
}

// The read loop of an open connection: one Message per binary message that decodes, until the
// client closes or a read fails (or the command queue is closed). Each binary message read takes
// room in the command queue's bound for the most it can decode to before it is decoded, waiting
// for it behind the readers that came before (holding the message's bytes only, further messages
// staying in the socket); once decoded, the request counts at the size it holds.
template <class Codec>
boost::asio::awaitable<void> read_messages(std::shared_ptr<WebSocket> ws, std::shared_ptr<CommandQueueOf<Codec>> commands,
                                           std::uint64_t conn_id, std::string conn_label) {
  namespace websocket = boost::beast::websocket;
  using Command = ConnectionCommand<typename Codec::Inbound, typename Codec::Outbound>;
  boost::beast::flat_buffer buffer;
  for (;;) {
    auto [ec, size] = co_await ws->async_read(buffer, boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec == websocket::error::closed) break;
    if (ec) {
      utils::log_line(conn_label + "read error: " + ec.message());
      break;
    }
    if (ws->got_binary()) {
      const auto data = buffer.cdata();
      const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
      typename CommandQueueOf<Codec>::Room room =
          co_await commands->take_room(sizeof(CommandOf<Codec>) + Codec::decoded_bytes_bound(bytes.size()), conn_id);
      if (!room) break;  // the server is stopping: nothing more is applied
      std::string error;
      std::optional<typename Codec::Inbound> message = Codec::decode(bytes, error);
      if (message) {
        utils::log_line(conn_label + utils::log_cut(Codec::debug_text(*message)));
        const std::size_t held_bytes = sizeof(CommandOf<Codec>) + Codec::heap_bytes(*message);
        const RequestClass kind = Codec::request_class(*message);
        release_large_buffer(buffer);
        // Commands are built as named values before they are handed to a coroutine: temporaries
        // inside a co_await expression are not reliably moved by the compiler.
        CommandOf<Codec> request{typename Command::Message{std::move(*message), conn_id}};
        co_await commands->send(std::move(request), conn_id, held_bytes, std::move(room), kind);
      } else {
        utils::log_line(conn_label + "decode error: " + error + " (" + std::to_string(bytes.size()) + " bytes)");
      }
    }
    release_large_buffer(buffer);
  }
}

// The reader task of one accepted socket: the WebSocket handshake, then Register, one Message per
// binary message that decodes, and Unregister at the end. Text and control messages are dropped;
// a message that does not decode is logged and dropped, and the connection stays open. However
// the reading ends (a close, a read error, an exception), Unregister is sent exactly once; an
// exception is then passed on to the task's report. Both tasks of a connection run on the
// socket's executor, which must be a strand.
template <class Codec>
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket,
                                               boost::asio::ip::tcp::endpoint peer,
                                               std::shared_ptr<CommandQueueOf<Codec>> commands,
                                               std::uint64_t conn_id, ConnectionSettings settings) {
  namespace websocket = boost::beast::websocket;
  using Command = ConnectionCommand<typename Codec::Inbound, typename Codec::Outbound>;
  const std::string peer_name = peer_text(peer);
  const std::string conn_label = "[conn " + std::to_string(conn_id) + "] ";

  boost::system::error_code ignored;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  auto ws = std::make_shared<WebSocket>(std::move(socket));
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = settings.handshake_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws->set_option(timeouts);
  ws->read_message_max(settings.max_message_bytes);
  // Each message goes out as a single frame. Cut into frames of the stream's write buffer (4 KiB),
  // a 30 KiB area view took eight socket writes, and each one after the first waited its turn on
  // the pool behind every other connection's write of the tick's broadcast.
  ws->auto_fragment(false);

  if (const boost::system::error_code ec = co_await accept_websocket(*ws); ec) {
    utils::log_line("[" + peer_name + "] WS handshake failed: " + ec.message());
    co_return;
  }
  utils::log_line("[" + peer_name + "] conn_id=" + std::to_string(conn_id) + " connected");
  ws->binary(true);

  auto outgoing = std::make_shared<OutQueue<typename Codec::Outbound>>(ws->get_executor(), settings.outgoing,
                                                                       settings.wakeups, settings.budget);
  // Abandoned by the game loop, the connection's socket is closed on its own executor, which also
  // ends the reader (and so unregisters the connection).
  outgoing->set_closer([weak = std::weak_ptr<WebSocket>(ws)] {
    const std::shared_ptr<WebSocket> stream = weak.lock();
    if (!stream) return;
    boost::asio::post(stream->get_executor(), [stream] { boost::beast::get_lowest_layer(*stream).close(); });
  });
  CommandOf<Codec> registration{typename Command::Register{conn_id, outgoing}};
  if (!co_await commands->send(std::move(registration), conn_id, 0)) {
    outgoing->close_sender();  // nobody will ever put a message in
  }

  // Once the Register is queued, whatever fails (the writer's start included) ends in the
  // Unregister below, so no connection stays registered after its reader has gone.
  std::exception_ptr failure;
  try {
    boost::asio::co_spawn(ws->get_executor(), writer_loop(ws, outgoing, settings.write_timeout),
                          report_task_end(conn_label + "writer"));
    co_await read_messages<Codec>(ws, commands, conn_id, conn_label);
  } catch (...) {
    failure = std::current_exception();
  }
  CommandOf<Codec> departure{typename Command::Unregister{conn_id}};
  co_await commands->send_last(std::move(departure), conn_id);
  utils::log_line("[" + peer_name + "] conn_id=" + std::to_string(conn_id) + " disconnected");
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ormela::server::network
