#include "connection/connection.hpp"

namespace varno_actions::connection {

Result<Connection> Connection::create(SerialPort& port, bool deprecated_crc, LinkClock clock) {
  Result<Link> link = Link::create(port, std::move(clock));
  if (!link) return forward_error(link);
  return Connection(std::move(*link), deprecated_crc);
}

}  // namespace varno_actions::connection
