#pragma once
// The FTDI adapters Windows knows, as their driver's registry entries keep them: one key per
// adapter under HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS, whose 0000\Device Parameters hold
// PortName (its COM port) and LatencyTimer (ms). Windows keeps the entries of adapters that are
// no longer plugged in, so more than one may name the same port. Read only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

inline constexpr const wchar_t* kFtdiBusKey = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

struct FtdiDevice {
  std::string device;                     // the subkey of FTDIBUS: VID_0403+PID_6001+A9GHSKXIA
  std::optional<std::uint32_t> timer_ms;  // none when the entry has no LatencyTimer

  friend bool operator==(const FtdiDevice&, const FtdiDevice&) = default;
};

// Every adapter under `root`\`bus_key` whose PortName is `port` (COM5; compared without regard
// to case), in the registry's order. Empty when none is.
std::vector<FtdiDevice> find_ftdi_devices(HKEY root, const wchar_t* bus_key, const std::string& port);

}  // namespace varno_serial::win32
