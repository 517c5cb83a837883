#pragma once
// Opening ports and listing them: one implementation per operating system.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_serial {

inline constexpr std::chrono::milliseconds kDefaultReadTimeout{1000};

// Opens `name` for exclusive use, raw 115200 8N1 without flow control, with the given read
// time-out. The error's text is the system's description, with a hint where one helps.
varno_support::Result<std::unique_ptr<SerialPort>> open_port(
    const std::string& name, std::chrono::milliseconds read_timeout = kDefaultReadTimeout);

// The names of the serial ports present, as the system lists them (unsorted).
varno_support::Result<std::vector<std::string>> enumerate_ports();

}  // namespace varno_serial
