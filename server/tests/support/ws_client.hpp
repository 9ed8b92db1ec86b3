#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ormela::testing_support {

// A blocking WebSocket client for tests. Reads give up after a few seconds instead of hanging.
class WsClient {
 public:
  explicit WsClient(std::uint16_t port, int read_timeout_ms = 5000) : ws_(ioc_) {
    namespace ip = boost::asio::ip;
    ws_.next_layer().connect(ip::tcp::endpoint(ip::address_v4::loopback(), port));
    timeval tv{read_timeout_ms / 1000, (read_timeout_ms % 1000) * 1000};
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws_.handshake("127.0.0.1", "/");
  }

  void send_binary(const std::vector<std::uint8_t>& bytes) {
    ws_.binary(true);
    ws_.write(boost::asio::buffer(bytes));
  }
  void send_binary(const std::string& text) { send_binary(std::vector<std::uint8_t>(text.begin(), text.end())); }
  void send_text(const std::string& text) {
    ws_.text(true);
    ws_.write(boost::asio::buffer(text));
  }

  // The next message's bytes, or nothing when the read fails or times out.
  std::optional<std::vector<std::uint8_t>> read() {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    ws_.read(buffer, ec);
    if (ec) {
      last_error_ = ec;
      return std::nullopt;
    }
    last_was_binary_ = ws_.got_binary();
    const auto data = buffer.cdata();
    const auto* begin = static_cast<const std::uint8_t*>(data.data());
    return std::vector<std::uint8_t>(begin, begin + data.size());
  }
  std::optional<std::string> read_text() {
    auto bytes = read();
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }

  void close() { ws_.close(boost::beast::websocket::close_code::normal); }
  bool last_was_binary() const { return last_was_binary_; }
  boost::system::error_code last_error() const { return last_error_; }

 private:
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  bool last_was_binary_ = false;
  boost::system::error_code last_error_;
};

}  // namespace ormela::testing_support
