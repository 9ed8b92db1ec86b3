// The reader coroutine of the wire codec's sessions, instantiated once (see wire_session.hpp).
#include "network/wire_session.hpp"

namespace ormela::server::network {

template boost::asio::awaitable<void> read_messages<WireCodec>(std::shared_ptr<WebSocket> ws,
                                                               std::shared_ptr<CommandQueueOf<WireCodec>> commands,
                                                               std::uint64_t conn_id, std::string conn_label);

}  // namespace ormela::server::network
