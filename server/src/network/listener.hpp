#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "network/connection.hpp"
#include "network/listen_socket.hpp"
#include "network/task_report.hpp"
#include "utils/log.hpp"

namespace ormela::server::network {

// After a failed accept (for example out of file descriptors) the loop waits this long and goes on.
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

// Accepts connections until the listener is closed. Connection ids count up from 0 in accept
// order, one per accepted socket, spent even when the handshake later fails. Each socket gets its
// own strand and its own reader task. A failed accept, or a connection whose task finds no
// memory, is logged and the loop goes on after a short pause, so running out of descriptors or
// memory never ends the server.
template <class Codec>
boost::asio::awaitable<void> accept_loop(boost::asio::ip::tcp::acceptor& acceptor,
                                         std::shared_ptr<CommandQueueOf<Codec>> commands,
                                         ConnectionSettings settings) {
  std::uint64_t next_conn_id = 0;
  boost::asio::steady_timer retry_timer(acceptor.get_executor());
  for (;;) {
    auto strand = boost::asio::make_strand(acceptor.get_executor());
    boost::asio::ip::tcp::endpoint peer;
    auto [ec, socket] =
        co_await acceptor.async_accept(strand, peer, boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) {
      if (ec == boost::asio::error::operation_aborted || !acceptor.is_open()) co_return;
      utils::log_line("[net] accept error: " + ec.message());
      retry_timer.expires_after(kAcceptRetryDelay);
      co_await retry_timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
      continue;
    }
    const std::uint64_t conn_id = next_conn_id++;
    bool started = true;
    try {
      boost::asio::co_spawn(strand, handle_connection<Codec>(std::move(socket), peer, commands, conn_id, settings),
                            report_task_end("[conn " + std::to_string(conn_id) + "] reader"));
    } catch (const std::exception& error) {
      // No memory for the connection's task: its socket is closed, and accepting goes on after
      // the pause, like after a failed accept.
      utils::log_line({"[net] accept error: ", error.what()});
      started = false;
    }
    if (!started) {
      retry_timer.expires_after(kAcceptRetryDelay);
      co_await retry_timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
  }
}

}  // namespace ormela::server::network
