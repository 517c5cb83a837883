#pragma once
// Nothing the tool prints may reach the port: a standard output or error redirected into the
// port itself (`> /dev/ttyUSB0`, a slip for `> dump.bin`) would send a dump, a result, a help text
// or log lines to the MCU. Such a run is refused before anything is printed or the port opened.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "support/error.hpp"

namespace varno_support {

enum class StandardStream : std::uint8_t { Output, Error };

struct StreamOnPort {
  StandardStream stream;
  std::string port;  // as the command line names it
};

// The standard stream that is one of `ports`, however either is named: standard error first, as
// nothing at all may then be written there. `ports` are what the command line gives as the port,
// before it is accepted (a refused line may give two, or a wrong one). A stream that was closed
// when the process started, or a port that cannot be looked at, matches nothing.
std::optional<StreamOnPort> standard_stream_on_port(std::span<const std::string> ports);

// "standard output is the serial port PORT" (or standard error).
Error stream_on_port_error(const StreamOnPort& on_port);

}  // namespace varno_support
