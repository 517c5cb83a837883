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

// The adapter under `root`\`bus_key` whose 0000\Device Parameters has PortName `port` (COM5;
// compared without regard to case). None when no such adapter is listed or it has no timer.
std::optional<FtdiLatency> find_ftdi_latency(HKEY root, const wchar_t* bus_key,
                                             const std::string& port);

// The advice text: the value and the Device Manager path when the timer is above 1 ms.
std::string latency_advice_text(const std::string& port, const std::optional<FtdiLatency>& found);

}  // namespace varno_serial::win32
