/*
 * Builds the refusal text from the stream and port it is given, without checking either.
 */
#include "support/standard_streams.hpp"


namespace varno_support {

Error stream_on_port_error(StandardStream stream, const std::string& port) {
  const char* name = stream == StandardStream::Output ? "standard output" : "standard error";
  return Error(std::string(name) + " is the serial port " + port);
}

}  // namespace varno_support
