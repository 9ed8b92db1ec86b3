/*
 * Runs one blocking WebSocket conversation with a server on the loopback address, keeping the
 * Boost types inside a struct that only this translation unit defines. The constructor connects
 * and does the handshake, so a constructed client can send and read at once. Everything runs
 * synchronously on the calling thread. Each successful read also records the kind of its frame,
 * and the free functions at the end use plain reads to skip clock messages.
 */
#include "ws_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>

#include "messages.hpp"

namespace ormela::testing_support {

struct WsClient::Socket {
  // Declared before the stream, which is built on it and has to be destroyed first.
  boost::asio::io_context ioc;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{ioc};
  bool last_was_binary = false;
};

WsClient::WsClient(std::uint16_t port, int read_timeout_ms) : socket_(std::make_unique<Socket>()) {
  namespace ip = boost::asio::ip;
  auto& ws = socket_->ws;
  ws.next_layer().connect(ip::tcp::endpoint(ip::address_v4::loopback(), port));
  // Whole seconds, then the rest in microseconds: 1250 ms gives {1, 250000}.
  timeval tv{read_timeout_ms / 1000, (read_timeout_ms % 1000) * 1000};
  ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ws.handshake("127.0.0.1", "/");
}

// Defined here because the unique_ptr needs the complete Socket to delete it.
WsClient::~WsClient() = default;

void WsClient::send_binary(const std::vector<std::uint8_t>& bytes) {
  // The stream keeps this mode for later writes, so each send sets its own.
  socket_->ws.binary(true);
  socket_->ws.write(boost::asio::buffer(bytes));
}

void WsClient::send_binary(const std::string& text) {
  send_binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

void WsClient::send_text(const std::string& text) {
  socket_->ws.text(true);
  socket_->ws.write(boost::asio::buffer(text));
}

std::optional<std::vector<std::uint8_t>> WsClient::read() {
  boost::beast::flat_buffer buffer;
  boost::system::error_code ec;
  socket_->ws.read(buffer, ec);
  // A failed read leaves last_was_binary as the last successful read set it.
  if (ec) return std::nullopt;
  socket_->last_was_binary = socket_->ws.got_binary();
  // A flat_buffer holds the whole message in one contiguous block, so a single pointer range
  // copies it.
  const auto data = buffer.cdata();
  const auto* begin = static_cast<const std::uint8_t*>(data.data());
  return std::vector<std::uint8_t>(begin, begin + data.size());
}

std::optional<std::string> WsClient::read_text() {
  auto bytes = read();
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void WsClient::close() { socket_->ws.close(boost::beast::websocket::close_code::normal); }

void WsClient::stop_sending() {
  boost::system::error_code ignored;
  socket_->ws.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

bool WsClient::last_was_binary() const { return socket_->last_was_binary; }

bool is_world_clock(const std::vector<std::uint8_t>& bytes) {
  // Its encoding up to the tick, which is its last field and the only one that varies.
  std::vector<std::uint8_t> head = std::get<EncodedMessage>(encode_server_message(server_msg::WorldClock{0}));
  head.pop_back();  // the tick 0, one byte
  // The size check comes first, so std::equal never reads past the end of a short message.
  return bytes.size() > head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

std::vector<std::uint8_t> read_reply(WsClient& client) {
  for (;;) {
    // A failed read becomes an empty vector, which is no clock, so the loop ends instead of
    // reading again.
    std::vector<std::uint8_t> bytes = client.read().value_or(std::vector<std::uint8_t>{});
    if (!is_world_clock(bytes)) return bytes;
  }
}

}  // namespace ormela::testing_support
