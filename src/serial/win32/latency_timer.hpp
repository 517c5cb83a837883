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

// Whether FTDI's D2XX driver (System32\ftd2xx.dll) is there, through which the program can set
// an FTDI adapter's timer itself.
enum class D2xxDriver { Installed, Missing };

// What the COM path's advice adds for an FTDI adapter whose timer is above 1 ms, by whether the
// D2XX driver is there: only where it is can the program set the timer itself.
inline constexpr const char* kD2xxRemedy =
    "FTDI's D2XX driver is installed (ftd2xx.dll in System32): through it this tool sets the "
    "timer to 1 ms itself for the run, without administrator rights, unless VARNO_NO_D2XX is "
    "set; LOG=debug says why it did not this time.";
inline constexpr const char* kNoD2xxRemedy =
    "FTDI's D2XX driver is not installed (no ftd2xx.dll in System32), so this tool cannot set "
    "the timer itself.";

// The COM path's advice: the value and the Device Manager path when the timer is above 1 ms.
std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found,
                                D2xxDriver d2xx);

// The advice for an adapter of port `port` opened through its D2XX driver, whose timer was set to
// `asked_ms` and reads back as `timer_ms`: not the cause, unless the chip kept a higher value.
std::string d2xx_latency_advice_text(const std::string& port, std::uint8_t asked_ms,
                                     std::uint8_t timer_ms);

}  // namespace varno_serial::win32
