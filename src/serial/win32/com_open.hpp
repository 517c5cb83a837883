#pragma once
// Opening a COM port as the MCU link, through a table of Win32 functions.

#include <chrono>
#include <memory>
#include <string>

#include "serial/serial_port.hpp"
#include "serial/win32/comm_api.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

// How long an open that the system refuses (access denied, sharing violation) is tried again:
// Windows refuses a USB adapter's port for up to about 2 s after it is plugged in, the same way
// it refuses a port that another program holds.
inline constexpr std::chrono::milliseconds kRefusedOpenRetryFor{2000};
// The pause between two attempts.
inline constexpr DWORD kRefusedOpenPauseMs = 100;

// Opens COM port `name` for exclusive use with the MCU's line settings and `read_timeout`,
// remembering the settings found, to give them back on close. The error's text is the system's.
varno_support::Result<std::unique_ptr<SerialPort>> open_com_port(
    const comm::Functions& functions, const std::string& name,
    std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32
