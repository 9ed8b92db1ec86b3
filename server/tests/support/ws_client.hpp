#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormela::testing_support {

// A blocking WebSocket client for tests. Reads give up after a few seconds instead of hanging.
// The socket library stays in ws_client.cpp, so the many tests that talk to a server through this
// client do not compile it. Connecting, the handshake and writes throw a std::runtime_error (a
// boost::system::system_error) when they fail.
class WsClient {
 public:
  explicit WsClient(std::uint16_t port, int read_timeout_ms = 5000);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  void send_binary(const std::vector<std::uint8_t>& bytes);
  void send_binary(const std::string& text);
  void send_text(const std::string& text);

  // The next message's bytes, or nothing when the read fails or times out.
  std::optional<std::vector<std::uint8_t>> read();
  std::optional<std::string> read_text();

  void close();
  // Half-closes the socket: the server reads the end of the stream, while the client could still
  // read (it never does in the tests that use this: a client that stopped reading, then left).
  void stop_sending();
  bool last_was_binary() const;

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
};

// Whether the bytes are the server's hourly `WorldClock`, which it sends to every connection on
// its own (the first tick included, which a slow start-up can put after a client's first request).
bool is_world_clock(const std::vector<std::uint8_t>& bytes);

// The next message that is not the hourly clock: the reply to the last request when the
// connection has joined no area. Empty when the read fails or times out.
std::vector<std::uint8_t> read_reply(WsClient& client);

}  // namespace ormela::testing_support
