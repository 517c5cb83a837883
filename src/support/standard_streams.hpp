#pragma once
// Nothing the tool prints may reach the port: a standard output or error redirected into the
// port itself (`> /dev/ttyUSB0`, a slip for `> dump.bin`) would send a dump, a result or log
// lines to the MCU. Such a run is refused before the port is opened.

#include <cstdint>
#include <optional>
#include <string>

#include "support/error.hpp"

namespace varno_support {

enum class StandardStream : std::uint8_t { Output, Error };

// The standard stream that is the port `port`, however either is named: standard error first,
// as nothing at all may then be written there. A stream that is closed, or a port that cannot be
// looked at, matches nothing.
std::optional<StandardStream> standard_stream_on_port(const std::string& port);

// "standard output is the serial port PORT" (or standard error).
Error stream_on_port_error(StandardStream stream, const std::string& port);

}  // namespace varno_support
