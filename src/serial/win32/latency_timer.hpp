#pragma once
// The latency timer of an FTDI USB-serial adapter as Windows keeps it: the value LatencyTimer
// (ms) of the adapter's device parameters, whose PortName value names its COM port. Read only.

#include <cstdint>
#include <optional>
#include <string>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

inline constexpr const wchar_t* kFtdiBusKey = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

struct FtdiLatency {
  std::string device;  // the subkey of FTDIBUS that holds the port
  std::uint32_t timer_ms;
};

struct FtdiDevice {
  std::string device;                    // the subkey of FTDIBUS that holds the port
  std::optional<std::uint32_t> timer_ms;  // none when the entry has no LatencyTimer
};

// The adapter under `root`\`bus_key` whose 0000\Device Parameters has PortName `port` (COM5;
// compared without regard to case). None when no such adapter is listed.
std::optional<FtdiDevice> find_ftdi_device(HKEY root, const wchar_t* bus_key,
                                           const std::string& port);

// The same adapter with its timer. None when no such adapter is listed or it has no timer.
std::optional<FtdiLatency> find_ftdi_latency(HKEY root, const wchar_t* bus_key,
                                             const std::string& port);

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
