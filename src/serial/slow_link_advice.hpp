#pragma once
// Why a link may answer slowly, and how to fix it, as far as this system can tell about an open
// port. One implementation per operating system; each only reads, it changes nothing.

#include <string>

#include "serial/serial_port.hpp"

namespace varno_serial {

// Sentences naming the likely cause (a USB-serial adapter's latency timer, with what the system
// says about it) and the fix on this system. `port` is the open port named `name`.
std::string slow_link_advice(const SerialPort& port, const std::string& name);

}  // namespace varno_serial
