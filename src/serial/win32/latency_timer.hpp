#pragma once
// What to tell a user about the latency timer of the FTDI adapter behind a slow port: the value
// its registry entry keeps (ftdi_registry.hpp) and where to change it, or the value this run set
// through the adapter's D2XX driver.

#include <cstdint>
#include <optional>
#include <string>

namespace varno_serial::win32 {

struct FtdiLatency {
  std::string device;  // the subkey of FTDIBUS that holds the port
  std::uint32_t timer_ms;
};

// What the COM path's advice adds for an FTDI adapter whose timer is above 1 ms: the program can
// set the timer itself when the adapter's D2XX driver is there.
inline constexpr const char* kD2xxRemedy =
    "Where FTDI's D2XX driver is installed (ftd2xx.dll in System32), this tool sets the timer to "
    "1 ms itself for the run, without administrator rights, unless VARNO_NO_D2XX is set.";

// The advice text: the value and the Device Manager path when the timer is above 1 ms.
std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found);

// The advice for an adapter opened through its D2XX driver with its timer set to `timer_ms`.
std::string d2xx_latency_advice_text(std::uint8_t timer_ms);

}  // namespace varno_serial::win32
