#pragma once
// The Linux open of a terminal as the MCU link, with the system folders it looks at given, so
// that tests can hand it a made-up sysfs.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "serial/serial_port.hpp"
#include "support/error.hpp"

namespace varno_serial::linux {

// open_port, looking up the device's placeholder-UART entry under `sys_dev_char` (/sys/dev/char
// on a real system).
varno_support::Result<std::unique_ptr<SerialPort>> open_port_in(
    const std::string& name, std::chrono::milliseconds read_timeout,
    const std::filesystem::path& sys_dev_char);

}  // namespace varno_serial::linux
