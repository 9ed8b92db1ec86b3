#include "network/connection.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "../support/stderr_capture.hpp"
#include "../support/ws_client.hpp"
#include "network/connection_manager.hpp"
#include "network/listener.hpp"
#include "network/outgoing_budget.hpp"

namespace ormela::server::network {
namespace connection_test {

using namespace std::chrono_literals;

// Text in, text out: an empty payload or one starting with '!' does not decode, and the payload
// "throw" makes the decoder throw.
struct TextCodec {
  using Inbound = std::string;
  using Outbound = std::string;
  static std::optional<std::string> decode(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
      error = "empty payload";
      return std::nullopt;
    }
    if (bytes[0] == '!') {
      error = "bad tag";
      return std::nullopt;
    }
    std::string text(bytes.begin(), bytes.end());
    if (text == "throw") throw std::runtime_error("decoder blew up");
    return text;
  }
  static std::optional<std::vector<std::uint8_t>> encode(const std::string& message, std::string&) {
    return std::vector<std::uint8_t>(message.begin(), message.end());
  }
  static std::string debug_text(const std::string& message) { return "Text(" + message + ")"; }
  static std::size_t heap_bytes(const std::string& message) { return message.size(); }
  static std::size_t decoded_bytes_bound(std::size_t frame_bytes) { return frame_bytes; }
  static RequestClass request_class(const std::string&) { return {}; }
};

using Commands = ConnectionCommand<std::string, std::string>;
using Command = Commands::Variant;

// A listener on a free loopback port with the connection tasks running on two threads; the test
// thread plays the game loop by draining the command queue.
class ConnectionTest : public ::testing::Test {
 protected:
  void start(ConnectionSettings settings = {}) {
    acceptor_ = std::make_unique<boost::asio::ip::tcp::acceptor>(bind_listener(ioc_.get_executor(), 0));
    port_ = acceptor_->local_endpoint().port();
    commands_ = std::make_shared<CommandQueueOf<TextCodec>>();
    boost::asio::co_spawn(ioc_, accept_loop<TextCodec>(*acceptor_, commands_, settings), report_task_end("accept"));
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }

  void TearDown() override {
    for (auto& [id, queue] : queues_) queue->close_sender();
    ioc_.stop();
    for (std::thread& t : threads_) t.join();
  }

  // Drains until `count` commands have arrived (or a few seconds passed).
  std::vector<Command> next_commands(std::size_t count) {
    std::vector<Command> got;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      commands_->drain([&](Command c) {
        if (auto* reg = std::get_if<Commands::Register>(&c)) queues_[reg->conn_id] = reg->outgoing;
        got.push_back(std::move(c));
      });
      std::this_thread::sleep_for(2ms);
    }
    return got;
  }

  static std::string describe(const Command& c) {
    if (auto* r = std::get_if<Commands::Register>(&c)) return "Register(" + std::to_string(r->conn_id) + ")";
    if (auto* u = std::get_if<Commands::Unregister>(&c)) return "Unregister(" + std::to_string(u->conn_id) + ")";
    const auto& m = std::get<Commands::Message>(c);
    return "Message(" + m.message + "," + std::to_string(m.conn_id) + ")";
  }
  std::vector<std::string> describe_next(std::size_t count) {
    std::vector<std::string> out;
    for (const Command& c : next_commands(count)) out.push_back(describe(c));
    return out;
  }

  bool try_push(std::uint64_t conn_id, const std::string& text) {
    return queues_.at(conn_id)->push(make_frame(std::vector<std::uint8_t>(text.begin(), text.end())), text) ==
           PushResult::kQueued;
  }
  void push(std::uint64_t conn_id, const std::string& text) { ASSERT_TRUE(try_push(conn_id, text)); }

  boost::asio::io_context ioc_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::uint16_t port_ = 0;
  std::shared_ptr<CommandQueueOf<TextCodec>> commands_;
  std::map<std::uint64_t, std::shared_ptr<OutSink<std::string>>> queues_;
  std::vector<std::thread> threads_;
};

TEST_F(ConnectionTest, RegisterMessagesUnregisterInOrderWithTheirLogLines) {
  testing_support::StderrCapture log;
  start();
  {
    testing_support::WsClient client(port_);
    client.send_binary("hello");
    client.send_binary("world");
    EXPECT_EQ(describe_next(3), (std::vector<std::string>{"Register(0)", "Message(hello,0)", "Message(world,0)"}));
    push(0, "reply");
    EXPECT_EQ(client.read_text(), "reply");
    EXPECT_TRUE(client.last_was_binary());
    client.close();
  }
  EXPECT_EQ(describe_next(1), std::vector<std::string>{"Unregister(0)"});
  ASSERT_TRUE(log.wait_for("conn_id=0 disconnected"));
  const std::string text = log.text();
  const std::size_t connected = text.find("] conn_id=0 connected\n");
  const std::size_t hello = text.find("[conn 0] Text(hello)\n");
  const std::size_t world = text.find("[conn 0] Text(world)\n");
  const std::size_t disconnected = text.find("] conn_id=0 disconnected\n");
  EXPECT_NE(text.find("[127.0.0.1:"), std::string::npos);
  ASSERT_NE(connected, std::string::npos);
  EXPECT_LT(connected, hello);
  EXPECT_LT(hello, world);
  EXPECT_LT(world, disconnected);
  // A clean close is no read error.
  EXPECT_EQ(text.find("read error"), std::string::npos);
}

TEST_F(ConnectionTest, TextIsIgnoredAndUndecodableIsLoggedWhileTheConnectionStaysOpen) {
  testing_support::StderrCapture log;
  start();
  testing_support::WsClient client(port_);
  client.send_text("chatter");
  client.send_binary(std::string());
  client.send_binary("!oops");
  client.send_binary("after");
  EXPECT_EQ(describe_next(2), (std::vector<std::string>{"Register(0)", "Message(after,0)"}));
  EXPECT_TRUE(log.contains("[conn 0] decode error: empty payload (0 bytes)\n"));
  EXPECT_TRUE(log.contains("[conn 0] decode error: bad tag (5 bytes)\n"));
  EXPECT_FALSE(log.contains("chatter"));
  push(0, "still here");
  EXPECT_EQ(client.read_text(), "still here");
}

TEST_F(ConnectionTest, WriterDrainsAfterRelease) {
  testing_support::StderrCapture log;
  start();
  testing_support::WsClient client(port_);
  next_commands(1);
  push(0, "one");
  push(0, "two");
  queues_.at(0)->close_sender();  // as on unregister: what is queued still goes out
  EXPECT_EQ(client.read_text(), "one");
  EXPECT_EQ(client.read_text(), "two");
}

TEST_F(ConnectionTest, AReaderThatThrowsIsUnregisteredOnce) {
  testing_support::StderrCapture log;
  start();
  testing_support::WsClient client(port_);
  client.send_binary("first");
  client.send_binary("throw");
  EXPECT_EQ(describe_next(3), (std::vector<std::string>{"Register(0)", "Message(first,0)", "Unregister(0)"}));
  EXPECT_TRUE(log.wait_for("[conn 0] reader failed: decoder blew up\n"));
  EXPECT_TRUE(log.contains("] conn_id=0 disconnected\n"));
}

TEST_F(ConnectionTest, AClientThatStopsReadingIsClosedAfterTheWriteTimeout) {
  testing_support::StderrCapture log;
  ConnectionSettings settings;
  settings.write_timeout = 300ms;
  settings.outgoing = OutQueueLimits{64, 64 * 1024 * 1024};
  start(settings);
  testing_support::WsClient client(port_);  // never reads
  ASSERT_EQ(describe_next(1), std::vector<std::string>{"Register(0)"});
  // Far more than the socket buffers hold, so a write stalls.
  // (Once a write has stalled past the timeout, later pushes fail: the writer has gone.)
  const std::string big(4 * 1024 * 1024, 'x');
  push(0, big);
  for (int i = 1; i < 12; ++i) (void)try_push(0, big);
  EXPECT_EQ(describe_next(1), std::vector<std::string>{"Unregister(0)"});
  EXPECT_TRUE(log.wait_for("[conn 0] read error: "));
  // The writer has gone too: its queue takes nothing more.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (try_push(0, "after") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(try_push(0, "after"));
}

// A client that stops reading and then half-closes its socket ends its reader at once, while its
// writer is stuck in a write that would take the whole write timeout to give up: unregistered, the
// connection drops everything it holds from the bound on all queues, the frame being written
// included, and its socket is closed.
TEST_F(ConnectionTest, AHalfClosedSlowReaderLeavesTheBudgetOnceUnregistered) {
  testing_support::StderrCapture log;
  ConnectionSettings settings;
  settings.budget = std::make_shared<OutgoingBudget>();
  settings.outgoing = OutQueueLimits{64, 64 * 1024 * 1024};
  start(settings);
  BasicConnectionManager<TextCodec> manager;
  manager.set_outgoing_budget(settings.budget);
  testing_support::WsClient client(port_);  // never reads
  ASSERT_EQ(describe_next(1), std::vector<std::string>{"Register(0)"});
  manager.register_connection(0, queues_.at(0));
  // Far more than the socket buffers hold, so a write stalls.
  const std::string big(4 * 1024 * 1024, 'x');
  for (int i = 0; i < 8; ++i) manager.send_to(0, big);
  EXPECT_EQ(settings.budget->bytes(), 8 * big.size());

  client.stop_sending();
  ASSERT_EQ(describe_next(1), std::vector<std::string>{"Unregister(0)"});
  manager.unregister_connection(0);
  EXPECT_EQ(settings.budget->bytes(), 0u);
  EXPECT_TRUE(log.wait_for("] conn_id=0 disconnected\n"));
}

TEST_F(ConnectionTest, WritesThatKeepCompletingOutlastTheWriteTimeoutAndALaterStallIsStillClosed) {
  testing_support::StderrCapture log;
  ConnectionSettings settings;
  settings.write_timeout = 200ms;
  settings.outgoing = OutQueueLimits{64, 64 * 1024 * 1024};
  start(settings);
  testing_support::WsClient client(port_);
  ASSERT_EQ(describe_next(1), std::vector<std::string>{"Register(0)"});
  // Small writes, each taken at once, for three times the timeout: the connection stays.
  const auto steady_end = std::chrono::steady_clock::now() + 3 * settings.write_timeout;
  for (int i = 0; std::chrono::steady_clock::now() < steady_end; ++i) {
    push(0, "f" + std::to_string(i));
    ASSERT_EQ(client.read_text(), "f" + std::to_string(i));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(commands_->size(), 0u);  // no Unregister
  push(0, "still open");
  EXPECT_EQ(client.read_text(), "still open");
  // Then the client stops reading: the write that stalls is closed after the timeout.
  const std::string big(4 * 1024 * 1024, 'x');
  for (int i = 0; i < 12; ++i) (void)try_push(0, big);
  EXPECT_EQ(describe_next(1), std::vector<std::string>{"Unregister(0)"});
}

TEST_F(ConnectionTest, LongMessagesAreCutInTheLog) {
  testing_support::StderrCapture log;
  start();
  testing_support::WsClient client(port_);
  client.send_binary(std::string(1000, 'y'));
  ASSERT_EQ(describe_next(2).size(), 2u);
  // "Text(" and 251 of the payload's bytes, then the count of the bytes left out.
  const std::string line = "[conn 0] Text(" + std::string(251, 'y') + "...(+750 bytes)\n";
  EXPECT_TRUE(log.wait_for(line));
}

TEST_F(ConnectionTest, OversizedMessageEndsTheConnection) {
  testing_support::StderrCapture log;
  start();
  testing_support::WsClient client(port_);
  client.send_binary(std::string(kMaxClientMessageBytes, 'x'));  // exactly the limit is fine
  EXPECT_EQ(next_commands(2).size(), 2u);
  try {
    client.send_binary(std::string(kMaxClientMessageBytes + 1, 'x'));
  } catch (const boost::system::system_error&) {
    // the server may already have closed
  }
  // The server answers with a close; the client's read completes the closing handshake.
  EXPECT_FALSE(client.read().has_value());
  EXPECT_EQ(describe_next(1), std::vector<std::string>{"Unregister(0)"});
  EXPECT_TRUE(log.wait_for("[conn 0] read error: "));
}

TEST_F(ConnectionTest, AMessageGoesOutAsOneFrameHoweverLong) {
  start();
  // A client of its own that reads the frames' bytes as they come.
  boost::asio::io_context client_ioc;
  boost::asio::ip::tcp::socket raw(client_ioc);
  raw.connect({boost::asio::ip::address_v4::loopback(), port_});
  const timeval read_limit{5, 0};
  ASSERT_EQ(::setsockopt(raw.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit), 0);
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  boost::asio::write(raw, boost::asio::buffer(upgrade));
  boost::asio::streambuf received;
  const std::size_t head_size = boost::asio::read_until(raw, received, "\r\n\r\n");
  const std::string head(static_cast<const char*>(received.data().data()), head_size);
  ASSERT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
  received.consume(head_size);
  ASSERT_EQ(describe_next(1), std::vector<std::string>{"Register(0)"});

  // Many times the stream's 4 KiB write buffer.
  const std::string payload(100'000, 'z');
  push(0, payload);
  constexpr std::size_t kHeaderBytes = 10;  // two bytes and a 64-bit length
  std::vector<std::uint8_t> frame(kHeaderBytes + payload.size());
  const std::size_t early = std::min(received.size(), frame.size());
  received.sgetn(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(early));
  boost::asio::read(raw, boost::asio::buffer(frame.data() + early, frame.size() - early));
  EXPECT_EQ(frame[0], 0x82);  // the final frame of a binary message: not a first fragment
  EXPECT_EQ(frame[1], 127);   // unmasked, the length in the next eight bytes
  std::uint64_t length = 0;
  for (std::size_t i = 2; i < kHeaderBytes; ++i) length = (length << 8) | frame[i];
  EXPECT_EQ(length, payload.size());
  EXPECT_EQ(std::string(frame.begin() + kHeaderBytes, frame.end()), payload);
}

TEST_F(ConnectionTest, FailedHandshakesSpendTheirIdAndAreLogged) {
  testing_support::StderrCapture log;
  ConnectionSettings settings;
  settings.handshake_timeout = 200ms;
  start(settings);
  {
    // A plain HTTP request is no WebSocket upgrade.
    boost::asio::io_context client_ioc;
    boost::asio::ip::tcp::socket raw(client_ioc);
    raw.connect({boost::asio::ip::address_v4::loopback(), port_});
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    boost::asio::write(raw, boost::asio::buffer(request));
    ASSERT_TRUE(log.wait_for("WS handshake failed: "));
  }
  {
    // A client that says nothing is dropped once the handshake time is up.
    boost::asio::io_context client_ioc;
    boost::asio::ip::tcp::socket silent(client_ioc);
    silent.connect({boost::asio::ip::address_v4::loopback(), port_});
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::size_t failures = 0;
    while (failures < 2 && std::chrono::steady_clock::now() < deadline) {
      const std::string text = log.text();
      failures = 0;
      for (std::size_t at = text.find("WS handshake failed"); at != std::string::npos;
           at = text.find("WS handshake failed", at + 1)) {
        ++failures;
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(failures, 2u);
  }
  testing_support::WsClient client(port_);
  EXPECT_EQ(describe_next(1), std::vector<std::string>{"Register(2)"});
  EXPECT_FALSE(log.contains("Register"));
}

}  // namespace connection_test
}  // namespace ormela::server::network
