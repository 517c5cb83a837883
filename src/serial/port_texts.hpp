#pragma once
// The sentences every backend says about a port in the same words; the system's own text, where
// one goes in, comes from the backend.

#include <string>

#include "serial/serial_port.hpp"

namespace varno_serial {

// The context of a port that cannot be the MCU's link: it failed to open, or another program
// was found holding it when the start-up recovery went wrong.
inline constexpr const char* kOpeningPortText = "Opening serial port";

// Another program holds the port.
std::string in_use_text(const std::string& name);

// `name` opened, but the query for its line settings failed: what the warning before the report
// says, the report itself giving the system's text.
std::string not_a_serial_port_text(const std::string& name);

// The port vanished while open: the error of every operation on it from then on.
std::string gone_text(const std::string& name);
IoError port_gone(const std::string& name);

// A write returned having taken none of the bytes, without saying why.
inline constexpr const char* kAcceptedNoBytesText = "The port accepted no bytes";

}  // namespace varno_serial
