/*
 * Words the error for a StreamOnPort match; a stream other than Output reads as standard error.
 */
#include "support/standard_streams.hpp"

namespace varno_support {

Error stream_on_port_error(const StreamOnPort& on_port) {
  const char* name = on_port.stream == StandardStream::Output ? "standard output" : "standard error";
  return Error(std::string(name) + " is the serial port " + on_port.port);
}

}  // namespace varno_support
