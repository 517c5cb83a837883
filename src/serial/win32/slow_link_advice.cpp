// What Windows can tell about a slow port: the latency timer of the FTDI adapter behind it, as
// its registry entry keeps it, or as this run set it through the adapter's D2XX driver.

#include "serial/win32/d2xx_serial_port.hpp"
#include "serial/win32/latency_timer.hpp"
#include "serial/win32/win32_serial_port.hpp"

namespace varno_serial::win32 {

std::string Win32SerialPort::slow_link_advice() const {
  return latency_advice_text(name_, find_ftdi_latency(HKEY_LOCAL_MACHINE, kFtdiBusKey, name_));
}

std::string D2xxSerialPort::slow_link_advice() const {
  if (latency_in_use_) return d2xx_latency_advice_text(*latency_in_use_);
  return latency_advice_text(name_, find_ftdi_latency(HKEY_LOCAL_MACHINE, kFtdiBusKey, name_));
}

}  // namespace varno_serial::win32
