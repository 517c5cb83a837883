#pragma once
// Windows lists its serial ports under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value per port,
// named after the driver's device, whose data is the port's name (COM3).

#include <string>
#include <vector>

#include "support/win32/windows_headers.hpp"
#include "support/error.hpp"

namespace varno_serial::win32 {

inline constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The string data of every value of `root`\`subkey`, in the registry's order. A missing key is
// an empty list: Windows creates it only once a serial port driver has started.
varno_support::Result<std::vector<std::string>> read_port_names(HKEY root, const wchar_t* subkey);

}  // namespace varno_serial::win32
