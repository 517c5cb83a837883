// The standard streams compared with the port by the device each is open on, before anything is
// printed. A COM port is a character device whose handle Windows names after the device
// ("\Device\Serial0"), the name that the port's DOS device name stands for. Where Windows names
// neither (Wine names a port's handle by the Unix device behind it), nothing matches, and a run
// that opens the port is still refused by the port's open, as a port that is in use: a COM port
// takes one handle at a time.

#include <io.h>

#include <cstdio>
#include <utility>

#include "support/standard_streams.hpp"
#include "support/win32/device_name.hpp"

namespace varno_support {

std::optional<StreamOnPort> standard_stream_on_port(std::span<const std::string> ports) {
  // The handles the C runtime writes the streams through.
  const std::pair<FILE*, StandardStream> streams[] = {{stderr, StandardStream::Error},
                                                      {stdout, StandardStream::Output}};
  for (const auto& [file, stream] : streams) {
    // A stream closed at start has no handle, and so no device.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(_fileno(file)));
    const std::optional<std::wstring> device = win32::device_name_of(handle);
    if (!device) continue;
    for (const std::string& port : ports) {
      const std::optional<std::wstring> target =
          win32::dos_device_target(win32::dos_device_name(port));
      if (target && win32::same_device_name(*device, *target)) return StreamOnPort{stream, port};
    }
  }
  return std::nullopt;
}

}  // namespace varno_support
