#pragma once
// Whether a COM port is opened through FTDI's D2XX driver instead: only an FTDI adapter's port
// (one that the FTDIBUS registry entries name) whose latency timer is above 2 ms or unknown, and
// never while the user's variable asks for the COM port.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/serial_port.hpp"
#include "serial/win32/ftdi_registry.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

// The log target of what the serial layer says about how it opened a port.
inline constexpr std::string_view kSerialLogTarget = "varno_serial";

// Set to anything but empty, it keeps every port on the COM path.
inline constexpr const wchar_t* kNoD2xxVariable = L"VARNO_NO_D2XX";

// Why port `name` stays on the COM path, or nothing when the D2XX path is to be tried.
// `entries` are the FTDIBUS entries that name it, `forced_com` whether kNoD2xxVariable is set.
std::optional<std::string> d2xx_not_wanted(const std::vector<FtdiDevice>& entries, bool forced_com);

// Port `name` opened through the D2XX driver and set up, with the INFO line that says so; the
// error is why it was not, for the DEBUG line of the fallback.
varno_support::Result<std::unique_ptr<SerialPort>> open_through_d2xx(
    const std::string& name, std::chrono::milliseconds read_timeout);

}  // namespace varno_serial::win32
