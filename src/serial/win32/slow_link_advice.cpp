// What Windows can tell about a slow port: the latency timer of the FTDI adapter behind it, as
// its registry entry keeps it, or as this run set it through the adapter's D2XX driver.

#include <algorithm>

#include "serial/win32/d2xx_choice.hpp"
#include "serial/win32/d2xx_device.hpp"
#include "serial/win32/d2xx_library.hpp"
#include "serial/win32/d2xx_serial_port.hpp"
#include "serial/win32/ftdi_registry.hpp"
#include "serial/win32/latency_timer.hpp"
#include "serial/win32/win32_serial_port.hpp"

namespace varno_serial::win32 {

namespace {

// The timer of the FTDIBUS entry that names `port`. Of several (Windows keeps those of adapters
// once used on the port), the one whose adapter FTDI's driver lists, where the user lets it be
// asked; else the first that keeps a timer.
std::optional<FtdiLatency> registry_latency(const std::string& port) {
  auto entries = find_ftdi_devices(HKEY_LOCAL_MACHINE, kFtdiBusKey, port);
  if (entries.size() > 1 && !com_path_forced()) {
    if (auto library = d2xx::Library::load()) {
      if (auto present = listed_entry(library->functions(), entries)) entries = {*present};
    }
  }
  const auto timed =
      std::ranges::find_if(entries, [](const FtdiDevice& entry) { return entry.timer_ms.has_value(); });
  if (timed == entries.end()) return std::nullopt;
  return FtdiLatency{timed->device, *timed->timer_ms};
}

}  // namespace

std::string Win32SerialPort::slow_link_advice() const {
  return latency_advice_text(name_, registry_latency(name_),
                             d2xx::Library::installed() ? D2xxDriver::Installed : D2xxDriver::Missing);
}

std::string D2xxSerialPort::slow_link_advice() const {
  return d2xx_latency_advice_text(name_, latency_.asked, latency_.now);
}

}  // namespace varno_serial::win32
