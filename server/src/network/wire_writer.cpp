// The writer coroutine of the wire codec's sessions, instantiated once (see wire_session.hpp).
#include "network/wire_session.hpp"

namespace ormela::server::network {

template boost::asio::awaitable<void> writer_loop<WireCodec::Outbound>(
    std::shared_ptr<WebSocket> ws, std::shared_ptr<OutQueue<WireCodec::Outbound>> outgoing,
    std::chrono::steady_clock::duration write_timeout);

}  // namespace ormela::server::network
